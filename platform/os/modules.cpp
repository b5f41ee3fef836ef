#include "platform/os/modules.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/firmware_table.h"
#include "platform/os/last_error.h"
#include "platform/os/system_info.h"
#include "platform/os/text.h"

namespace os {
namespace {

struct Module {
  std::map<std::string, FARPROC, std::less<>> exports;
  std::set<std::string, std::less<>> hidden;
};

constexpr std::string_view kProgramModule = "orlenmark.exe";

// The module's key: its file name in lower case, with ".dll" when it has no
// extension.
std::string ModuleKey(std::string_view name) {
  auto slash = name.find_last_of("\\/");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string key;
  for (char c : name) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (key.find('.') == std::string::npos) key += ".dll";
  return key;
}

template <typename Function>
FARPROC Address(Function* function) {
  return reinterpret_cast<FARPROC>(function);
}

class ModuleTable {
 public:
  ModuleTable() {
    modules_[std::string(kProgramModule)];
    modules_["shell32.dll"];
    Register("kernel32", "IsWow64Process", Address(&IsWow64Process));
    Register("kernel32", "GetNativeSystemInfo", Address(&GetNativeSystemInfo));
    Register("kernel32", "GetSystemFirmwareTable", Address(&GetSystemFirmwareTable));
    Register("ntdll", "RtlGetNtVersionNumbers", Address(&RtlGetNtVersionNumbers));
  }

  static ModuleTable& Get() {
    static ModuleTable* table = new ModuleTable;  // never destroyed: lookups may come during exit
    return *table;
  }

  HMODULE Find(std::string_view name) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = modules_.find(ModuleKey(name));
    return it == modules_.end() ? nullptr : ToHandle(it->second);
  }

  HMODULE Program() { return Find(kProgramModule); }

  FARPROC Lookup(HMODULE handle, std::string_view function) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [key, module] : modules_) {
      if (ToHandle(module) != handle) continue;
      auto it = module.exports.find(function);
      if (it == module.exports.end() || module.hidden.count(function)) return nullptr;
      return it->second;
    }
    return nullptr;
  }

  bool IsModule(HMODULE handle) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& entry : modules_)
      if (ToHandle(entry.second) == handle) return true;
    return false;
  }

  void Register(std::string_view module, std::string_view function, FARPROC address) {
    std::lock_guard<std::mutex> guard(lock_);
    modules_[ModuleKey(module)].exports[std::string(function)] = address;
  }

  void Hide(std::string_view module, std::string_view function, bool hidden) {
    std::lock_guard<std::mutex> guard(lock_);
    auto& names = modules_[ModuleKey(module)].hidden;
    if (hidden)
      names.insert(std::string(function));
    else if (auto it = names.find(function); it != names.end())
      names.erase(it);
  }

 private:
  // Map nodes never move, so a module's address is its handle.
  static HMODULE ToHandle(Module& module) { return reinterpret_cast<HMODULE>(&module); }

  std::mutex lock_;
  std::map<std::string, Module, std::less<>> modules_;
};

HMODULE FindModule(std::string_view name) {
  HMODULE module = ModuleTable::Get().Find(name);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

}  // namespace

void RegisterExport(std::string_view module, std::string_view function, FARPROC address) {
  ModuleTable::Get().Register(module, function, address);
}

void HideExportForTesting(std::string_view module, std::string_view function, bool hidden) {
  ModuleTable::Get().Hide(module, function, hidden);
}

}  // namespace os

HMODULE GetModuleHandleW(LPCWSTR module_name) {
  if (!module_name) return os::ModuleTable::Get().Program();
  return os::FindModule(os::Utf16ToUtf8(module_name));
}

HMODULE GetModuleHandleA(LPCSTR module_name) {
  if (!module_name) return os::ModuleTable::Get().Program();
  return os::FindModule(os::Utf16ToUtf8(os::AnsiToUtf16(module_name)));
}

HMODULE LoadLibraryW(LPCWSTR file_name) {
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMODULE module = os::FindModule(os::Utf16ToUtf8(file_name));
  if (!module) os::layer_log::Info("os: LoadLibrary of an unknown module {}", os::Utf16ToUtf8(file_name));
  return module;
}

HMODULE LoadLibraryA(LPCSTR file_name) {
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string wide = os::AnsiToUtf16(file_name);
  return LoadLibraryW(wide.c_str());
}

BOOL FreeLibrary(HMODULE module) {
  if (!os::ModuleTable::Get().IsModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module) module = os::ModuleTable::Get().Program();
  std::string function;
  const auto value = reinterpret_cast<std::uintptr_t>(name);
  if (value <= 0xFFFF)
    function = "#" + std::to_string(value);
  else
    function = name;
  FARPROC address = os::ModuleTable::Get().Lookup(module, function);
  if (!address) SetLastError(ERROR_PROC_NOT_FOUND);
  return address;
}
