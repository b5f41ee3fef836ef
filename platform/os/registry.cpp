#include "platform/os/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/os/layer_log.h"
#include "platform/os/paths.h"
#include "platform/os/registry_store.h"
#include "platform/os/registry_views.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

using os::registry_store::KeyId;
using os::registry_store::Store;
using os::registry_views::Root;
using os::registry_views::View;

namespace os {

std::string RegistryDatabasePath() { return Setting("registry", PrefixDir() + "/registry.db"); }

bool RegistryHasViews() { return SettingNumber("wow64", 1) != 0; }

bool RegistryMachineWritable() { return SettingNumber("registry_hklm_readonly", 0) == 0; }

}  // namespace os

namespace {

constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr std::size_t kMaxValueNameChars = 16383;

// An open key. `path` names it below its root in the form it is stored (for
// HKEY_CLASSES_ROOT, below Classes), so that opens relative to it can tell
// whether they cross the point where the views part.
struct OpenKey {
  std::shared_ptr<Store> store;
  Root root = Root::kMachine;
  std::vector<std::u16string> path;
  KeyId id = 0;
  bool machine = false;  // lives under HKEY_LOCAL_MACHINE
  REGSAM access = 0;
  View view = View::k32;
};

class HandleTable {
 public:
  HKEY Add(std::shared_ptr<OpenKey> key) {
    std::lock_guard<std::mutex> hold(lock_);
    std::uintptr_t value = next_;
    next_ += 4;
    keys_[value] = std::move(key);
    return reinterpret_cast<HKEY>(value);
  }
  std::shared_ptr<OpenKey> Find(HKEY key) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = keys_.find(reinterpret_cast<std::uintptr_t>(key));
    return it == keys_.end() ? nullptr : it->second;
  }
  bool Remove(HKEY key) {
    std::lock_guard<std::mutex> hold(lock_);
    return keys_.erase(reinterpret_cast<std::uintptr_t>(key)) > 0;
  }

 private:
  std::mutex lock_;
  std::uintptr_t next_ = 0x1000;
  std::map<std::uintptr_t, std::shared_ptr<OpenKey>> keys_;
};

HandleTable& Handles() {
  static auto* table = new HandleTable;
  return *table;
}

std::optional<Root> PredefinedRoot(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return Root::kMachine;
  if (key == HKEY_CURRENT_USER) return Root::kUser;
  if (key == HKEY_CLASSES_ROOT) return Root::kClasses;
  if (key == HKEY_USERS) return Root::kUsers;
  return std::nullopt;
}

REGSAM GrantedRights(REGSAM desired) {
  REGSAM rights = desired & ~(KEY_WOW64_RES | SYNCHRONIZE);
  if (rights & (GENERIC_READ | GENERIC_EXECUTE)) rights |= KEY_READ;
  if (rights & GENERIC_WRITE) rights |= KEY_WRITE;
  if (rights & (GENERIC_ALL | MAXIMUM_ALLOWED)) rights |= KEY_ALL_ACCESS;
  return rights & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
}

bool MachineDenies(bool machine, REGSAM rights) {
  return machine && (rights & kWriteRights) && !os::RegistryMachineWritable();
}

LSTATUS Walk(Store& store, KeyId from, const std::vector<std::u16string>& names, KeyId& at) {
  at = from;
  for (const auto& name : names) {
    LSTATUS status = store.Child(at, name, at);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

LSTATUS ClassesRoot(Store& store, bool machine, KeyId& at) {
  if (machine) return Walk(store, os::registry_store::kMachineRoot, {u"SOFTWARE", u"Classes"}, at);
  return Walk(store, os::registry_store::kUserRoot, {u"Software", u"Classes"}, at);
}

// Creates every missing key of `names` below `from`, in one transaction.
LSTATUS CreatePath(Store& store, KeyId from, const std::vector<std::u16string>& names, KeyId& at,
                   bool* created) {
  LSTATUS status = store.Begin();
  if (status != ERROR_SUCCESS) return status;
  at = from;
  bool made = false;
  for (const auto& name : names) {
    status = store.CreateChild(at, name, at, made);
    if (status != ERROR_SUCCESS) break;
  }
  if (created) *created = made;
  LSTATUS end = store.End(status == ERROR_SUCCESS);
  return status != ERROR_SUCCESS ? status : end;
}

// The open key a handle stands for; predefined keys open their root.
LSTATUS Base(HKEY key, std::shared_ptr<OpenKey>& out) {
  if (std::optional<Root> root = PredefinedRoot(key)) {
    auto base = std::make_shared<OpenKey>();
    base->store = Store::Current();
    if (!base->store) return ERROR_REGISTRY_IO_FAILED;
    base->root = *root;
    base->access = KEY_ALL_ACCESS;
    base->view = os::registry_views::ViewOf(0);
    switch (*root) {
      case Root::kMachine:
        base->id = os::registry_store::kMachineRoot;
        base->machine = true;
        break;
      case Root::kUser: base->id = os::registry_store::kUserRoot; break;
      case Root::kUsers: base->id = os::registry_store::kUsersRoot; break;
      case Root::kClasses: {
        // The merged classes root: its own values are those of the machine's.
        base->machine = true;
        LSTATUS status = ClassesRoot(*base->store, true, base->id);
        if (status != ERROR_SUCCESS) return status;
        break;
      }
    }
    out = std::move(base);
    return ERROR_SUCCESS;
  }
  out = Handles().Find(key);
  return out ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS ParseView(REGSAM desired, View& view) {
  if ((desired & KEY_WOW64_RES) == KEY_WOW64_RES) return ERROR_INVALID_PARAMETER;
  view = os::registry_views::ViewOf(desired);
  return ERROR_SUCCESS;
}

// Finds (or, with `create`, makes) the key that `sub_key` names below `base`.
LSTATUS Locate(const OpenKey& base, const char16_t* sub_key, View view, REGSAM rights, bool create,
               OpenKey& found, bool* created) {
  std::vector<std::u16string> names;
  LSTATUS status = os::registry_views::SplitKeyPath(sub_key, names);
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::u16string> below =
      os::registry_views::MapRelative(base.root, base.path, names, view);

  found = base;
  found.access = rights;
  found.view = view;
  found.path.insert(found.path.end(), below.begin(), below.end());
  Store& store = *base.store;
  if (created) *created = false;

  if (base.root == Root::kClasses) {
    // A class the user registered hides the machine's; new classes go to
    // the machine.
    KeyId user_root = 0;
    if (!found.path.empty() && ClassesRoot(store, false, user_root) == ERROR_SUCCESS &&
        Walk(store, user_root, found.path, found.id) == ERROR_SUCCESS) {
      found.machine = false;
      return ERROR_SUCCESS;
    }
    found.machine = true;
    KeyId machine_root = 0;
    status = ClassesRoot(store, true, machine_root);
    if (status != ERROR_SUCCESS) return status;
    status = Walk(store, machine_root, found.path, found.id);
    if (status != ERROR_FILE_NOT_FOUND || !create) return status;
    if (MachineDenies(true, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    return CreatePath(store, machine_root, found.path, found.id, created);
  }

  status = Walk(store, base.id, below, found.id);
  if (status != ERROR_FILE_NOT_FOUND || !create) return status;
  if (MachineDenies(found.machine, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  return CreatePath(store, base.id, below, found.id, created);
}

LSTATUS OpenOrCreate(HKEY key, LPCWSTR sub_key, REGSAM desired, bool create, PHKEY result,
                     LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  View view;
  LSTATUS status = ParseView(desired, view);
  if (status != ERROR_SUCCESS) return status;
  std::shared_ptr<OpenKey> base;
  status = Base(key, base);
  if (status != ERROR_SUCCESS) return status;
  REGSAM rights = GrantedRights(desired);
  auto found = std::make_shared<OpenKey>();
  bool created = false;
  status = Locate(*base, sub_key, view, rights, create, *found, &created);
  if (status != ERROR_SUCCESS) return status;
  if (desired & MAXIMUM_ALLOWED && found->machine && !os::RegistryMachineWritable())
    found->access &= ~kWriteRights;
  if (MachineDenies(found->machine, found->access)) return ERROR_ACCESS_DENIED;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = Handles().Add(std::move(found));
  return ERROR_SUCCESS;
}

// The open key of a handle, provided it carries `needed` rights.
LSTATUS Use(HKEY key, REGSAM needed, std::shared_ptr<OpenKey>& open) {
  LSTATUS status = Base(key, open);
  if (status != ERROR_SUCCESS) return status;
  if ((open->access & needed) != needed) return ERROR_ACCESS_DENIED;
  if (MachineDenies(open->machine, needed)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

std::u16string ValueName(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

// Copies a name into a caller's buffer of `*chars` units (terminator included).
LSTATUS CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD chars) {
  if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  buffer[name.size()] = u'\0';
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

LSTATUS CopyData(const std::string& bytes, LPBYTE data, LPDWORD data_bytes) {
  if (!data_bytes) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD size = static_cast<DWORD>(bytes.size());
  if (!data) {
    *data_bytes = size;
    return ERROR_SUCCESS;
  }
  if (size > *data_bytes) {
    *data_bytes = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(data, bytes.data(), size);
  *data_bytes = size;
  return ERROR_SUCCESS;
}

void EmptyClass(LPWSTR key_class, LPDWORD class_chars) {
  if (!class_chars) return;
  if (key_class && *class_chars > 0) key_class[0] = u'\0';
  *class_chars = 0;
}

LSTATUS DeleteKey(HKEY key, LPCWSTR sub_key, View view) {
  std::shared_ptr<OpenKey> base;
  LSTATUS status = Base(key, base);
  if (status != ERROR_SUCCESS) return status;
  OpenKey target;
  status = Locate(*base, sub_key, view, DELETE, false, target, nullptr);
  if (status != ERROR_SUCCESS) return status;
  if (MachineDenies(target.machine, DELETE)) return ERROR_ACCESS_DENIED;
  return target.store->DeleteKey(target.id);
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, PHKEY result) {
  (void)options;
  return OpenOrCreate(key, sub_key, desired, false, result, nullptr);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class,
                        DWORD options, REGSAM desired, void* security, PHKEY result,
                        LPDWORD disposition) {
  (void)reserved;
  (void)key_class;
  (void)security;
  if (options & (REG_OPTION_CREATE_LINK | REG_OPTION_OPEN_LINK)) return ERROR_INVALID_PARAMETER;
  return OpenOrCreate(key, sub_key, desired, true, result, disposition);
}

LSTATUS RegCloseKey(HKEY key) {
  if (PredefinedRoot(key)) return ERROR_SUCCESS;
  return Handles().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type,
                         LPBYTE data, LPDWORD data_bytes) {
  if (reserved || (data && !data_bytes)) return ERROR_INVALID_PARAMETER;
  DWORD stored_type = 0;
  std::string bytes;
  LSTATUS status = os::RegistryReadValue(key, ValueName(value_name), stored_type, bytes);
  if (status != ERROR_SUCCESS) return status;
  if (type) *type = stored_type;
  return CopyData(bytes, data, data_bytes);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD data_bytes) {
  (void)reserved;
  if (!data && data_bytes) return ERROR_NOACCESS;
  std::u16string name = ValueName(value_name);
  if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<OpenKey> open;
  LSTATUS status = Use(key, KEY_SET_VALUE, open);
  if (status != ERROR_SUCCESS) return status;
  std::string_view bytes(reinterpret_cast<const char*>(data), data ? data_bytes : 0);
  return open->store->SetValue(open->id, name, type, bytes);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name) {
  std::shared_ptr<OpenKey> open;
  LSTATUS status = Use(key, KEY_SET_VALUE, open);
  if (status != ERROR_SUCCESS) return status;
  return open->store->DeleteValue(open->id, ValueName(value_name));
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                      LPWSTR key_class, LPDWORD class_chars, FILETIME* last_write_time) {
  if (!name || !name_chars || reserved) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<OpenKey> open;
  LSTATUS status = Use(key, KEY_ENUMERATE_SUB_KEYS, open);
  if (status != ERROR_SUCCESS) return status;
  std::u16string sub_key;
  ULONGLONG written = 0;
  status = open->store->SubKeyAt(open->id, index, sub_key, written);
  if (status != ERROR_SUCCESS) return status;
  status = CopyName(sub_key, name, name_chars);
  if (status != ERROR_SUCCESS) return status;
  EmptyClass(key_class, class_chars);
  if (last_write_time) *last_write_time = os::registry_store::ToFileTime(written);
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_chars,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_bytes) {
  if (!value_name || !value_name_chars || reserved || (data && !data_bytes))
    return ERROR_INVALID_PARAMETER;
  std::shared_ptr<OpenKey> open;
  LSTATUS status = Use(key, KEY_QUERY_VALUE, open);
  if (status != ERROR_SUCCESS) return status;
  os::registry_store::Value value;
  status = open->store->ValueAt(open->id, index, value);
  if (status != ERROR_SUCCESS) return status;
  status = CopyName(value.name, value_name, value_name_chars);
  if (status != ERROR_SUCCESS) return status;
  if (type) *type = value.type;
  return CopyData(value.data, data, data_bytes);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_chars, LPDWORD reserved,
                         LPDWORD sub_keys, LPDWORD max_sub_key_chars, LPDWORD max_class_chars,
                         LPDWORD values, LPDWORD max_value_name_chars, LPDWORD max_value_bytes,
                         LPDWORD security_descriptor_bytes, FILETIME* last_write_time) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<OpenKey> open;
  LSTATUS status = Use(key, KEY_QUERY_VALUE, open);
  if (status != ERROR_SUCCESS) return status;
  os::registry_store::KeyInfo info;
  bool counts = sub_keys || max_sub_key_chars || values || max_value_name_chars || max_value_bytes;
  status = open->store->Info(open->id, info, counts);
  if (status != ERROR_SUCCESS) return status;
  EmptyClass(key_class, class_chars);
  if (sub_keys) *sub_keys = info.sub_keys;
  if (max_sub_key_chars) *max_sub_key_chars = info.max_sub_key_chars;
  if (max_class_chars) *max_class_chars = 0;
  if (values) *values = info.values;
  if (max_value_name_chars) *max_value_name_chars = info.max_value_name_chars;
  if (max_value_bytes) *max_value_bytes = info.max_value_bytes;
  if (security_descriptor_bytes) *security_descriptor_bytes = 0;
  if (last_write_time) *last_write_time = os::registry_store::ToFileTime(info.last_write);
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
  if (!sub_key) return ERROR_INVALID_PARAMETER;
  return DeleteKey(key, sub_key, os::registry_views::ViewOf(0));
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR sub_key, REGSAM desired, DWORD reserved) {
  (void)reserved;
  if (!sub_key) return ERROR_INVALID_PARAMETER;
  View view;
  LSTATUS status = ParseView(desired, view);
  if (status != ERROR_SUCCESS) return status;
  return DeleteKey(key, sub_key, view);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key) {
  std::shared_ptr<OpenKey> base;
  LSTATUS status = Base(key, base);
  if (status != ERROR_SUCCESS) return status;
  OpenKey target;
  status = Locate(*base, sub_key, base->view, DELETE, false, target, nullptr);
  if (status != ERROR_SUCCESS) return status;
  if (MachineDenies(target.machine, DELETE)) return ERROR_ACCESS_DENIED;
  bool with_key = sub_key && *sub_key;
  return target.store->DeleteTree(target.id, with_key);
}

namespace os {

LSTATUS RegistryReadValue(HKEY key, std::u16string_view name, DWORD& type, std::string& data) {
  std::shared_ptr<OpenKey> open;
  LSTATUS status = Use(key, KEY_QUERY_VALUE, open);
  if (status != ERROR_SUCCESS) return status;
  return open->store->GetValue(open->id, name, type, data);
}

RegistryBatch::RegistryBatch() : store_(registry_store::Store::Current()) {
  if (store_) open_ = store_->Begin() == ERROR_SUCCESS;
}

RegistryBatch::~RegistryBatch() {
  if (open_) store_->End(false);
}

LSTATUS RegistryBatch::Commit() {
  if (!open_) return ERROR_REGISTRY_IO_FAILED;
  open_ = false;
  return store_->End(true);
}

}  // namespace os
