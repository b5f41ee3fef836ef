#include "platform/os/resources.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace os {
namespace {

// A type or name: a number, or an upper-cased name.
struct Key {
  bool is_number = false;
  WORD number = 0;
  std::u16string name;
  bool operator==(const Key& other) const {
    return is_number == other.is_number && (is_number ? number == other.number : name == other.name);
  }
};

Key KeyOfText(std::u16string text) {
  Key key;
  if (!text.empty() && text[0] == u'#') text.erase(0, 1);
  bool digits = !text.empty() && text.size() <= 5;
  unsigned value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') digits = false;
    value = value * 10 + static_cast<unsigned>(c - u'0');
  }
  if (digits && value <= 0xFFFF) {
    key.is_number = true;
    key.number = static_cast<WORD>(value);
  } else {
    key.name = Upcase(text);
  }
  return key;
}

Key KeyOf(LPCWSTR id) {
  if (IS_INTRESOURCE(id)) {
    Key key;
    key.is_number = true;
    key.number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(id));
    return key;
  }
  return KeyOfText(id);
}

struct Resource {
  Key type;
  Key name;
  const unsigned char* data;
  std::size_t size;
};

std::vector<Resource>& Resources() {
  static auto* resources = new std::vector<Resource>;
  return *resources;
}
std::mutex& ResourcesLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const char* type, const char* name, const unsigned char* data,
                                           std::size_t size) {
  std::lock_guard<std::mutex> guard(ResourcesLock());
  Resources().push_back({KeyOfText(Utf8ToUtf16(type)), KeyOfText(Utf8ToUtf16(name)), data, size});
}

}  // namespace os

HRSRC FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  os::Key wanted_type = os::KeyOf(type);
  os::Key wanted_name = os::KeyOf(name);
  bool type_found = false;
  std::lock_guard<std::mutex> guard(os::ResourcesLock());
  for (auto& resource : os::Resources()) {
    if (!(resource.type == wanted_type)) continue;
    type_found = true;
    if (resource.name == wanted_name) return reinterpret_cast<HRSRC>(&resource);
  }
  os::layer_log::Error("resources: no resource {} of type {}",
                wanted_name.is_number ? std::to_string(wanted_name.number) : os::Utf16ToUtf8(wanted_name.name),
                wanted_type.is_number ? std::to_string(wanted_type.number) : os::Utf16ToUtf8(wanted_type.name));
  SetLastError(type_found ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) { return resource; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? static_cast<DWORD>(reinterpret_cast<os::Resource*>(resource)->size) : 0;
}

LPVOID LockResource(HGLOBAL loaded) {
  return loaded ? const_cast<unsigned char*>(static_cast<os::Resource*>(loaded)->data) : nullptr;
}
