// The registry, with the Win32 calls and their Windows return codes.
//
// The content lives in one SQLite database shared by every process of the
// user (setting "registry"; default <prefix>/registry.db), so the program, the
// `reg` command and installer scripts see one registry. The program is a 32-bit
// program under WOW64 (setting "wow64", 1 by default): without a view flag it
// sees the 32-bit view, where HKLM\SOFTWARE\X is HKLM\SOFTWARE\WOW6432Node\X.
// Setting "registry_hklm_readonly" (0 by default) refuses every write under
// HKLM with ERROR_ACCESS_DENIED, as Windows does for a process without rights.
//
// The calls return a Windows error code and leave the last error alone, as on
// Windows. Handles are the registry's own; they are not kernel handles and are
// closed with RegCloseKey. Every call is thread-safe.
#pragma once

#include <memory>
#include <string>

#include "platform/os/win_types.h"

namespace os::registry_store {
class Store;
}

// The predefined keys, sign-extended as Windows defines them.
#define OM_PREDEFINED_HKEY(value) \
  (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(value))))
#define HKEY_CLASSES_ROOT OM_PREDEFINED_HKEY(0x80000000)
#define HKEY_CURRENT_USER OM_PREDEFINED_HKEY(0x80000001)
#define HKEY_LOCAL_MACHINE OM_PREDEFINED_HKEY(0x80000002)
#define HKEY_USERS OM_PREDEFINED_HKEY(0x80000003)
#define HKEY_PERFORMANCE_DATA OM_PREDEFINED_HKEY(0x80000004)
#define HKEY_CURRENT_CONFIG OM_PREDEFINED_HKEY(0x80000005)

// Access rights of keys (the shared ones are in win_types.h).
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_WOW64_RES 0x0300u
#define KEY_READ 0x20019u
#define KEY_EXECUTE 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_OPTION_VOLATILE 0x0001u
#define REG_OPTION_CREATE_LINK 0x0002u
#define REG_OPTION_BACKUP_RESTORE 0x0004u
#define REG_OPTION_OPEN_LINK 0x0008u

#define REG_CREATED_NEW_KEY 0x0001u
#define REG_OPENED_EXISTING_KEY 0x0002u

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// Registry error codes beyond those of win_types.h.
#ifndef ERROR_NOACCESS
#define ERROR_NOACCESS 998L
#endif
#ifndef ERROR_BADDB
#define ERROR_BADDB 1009L
#endif
#ifndef ERROR_BADKEY
#define ERROR_BADKEY 1010L
#endif
#ifndef ERROR_CANTOPEN
#define ERROR_CANTOPEN 1011L
#endif
#ifndef ERROR_CANTREAD
#define ERROR_CANTREAD 1012L
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013L
#endif
#ifndef ERROR_REGISTRY_IO_FAILED
#define ERROR_REGISTRY_IO_FAILED 1016L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class,
                        DWORD options, REGSAM desired, void* security, PHKEY result,
                        LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);

// `data` NULL with `data_bytes` set asks for the size. A buffer that is too
// small gives ERROR_MORE_DATA, the size needed and an untouched buffer. The
// bytes come back as stored: no terminator is added.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type,
                         LPBYTE data, LPDWORD data_bytes);
// Stores `data_bytes` bytes as given (a string's terminator is the caller's).
LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD data_bytes);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name);

// Subkeys in the order of their upper-case names; values in creation order.
// `name_chars` holds the buffer size with room for the terminator and comes
// back without it. Past the end: ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                      LPWSTR key_class, LPDWORD class_chars, FILETIME* last_write_time);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_chars,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_bytes);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_chars, LPDWORD reserved,
                         LPDWORD sub_keys, LPDWORD max_sub_key_chars, LPDWORD max_class_chars,
                         LPDWORD values, LPDWORD max_value_name_chars, LPDWORD max_value_bytes,
                         LPDWORD security_descriptor_bytes, FILETIME* last_write_time);

// A key that still has subkeys is refused with ERROR_ACCESS_DENIED.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR sub_key, REGSAM desired, DWORD reserved);
// The key's values and subkeys, and the key itself when `sub_key` names one.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key);

namespace os {

// A whole value of an open key in one read: its type and bytes.
LSTATUS RegistryReadValue(HKEY key, std::u16string_view name, DWORD& type, std::string& data);

// The host path of the registry database the calls use now.
std::string RegistryDatabasePath();

// True when the program has two registry views (a 32-bit program on 64-bit
// Windows); IsWow64Process gives the same answer.
bool RegistryHasViews();

// True when writes under HKLM (and so HKCR) are allowed; the elevation check
// gives the same answer.
bool RegistryMachineWritable();

// Runs the calls made on this thread until the batch ends as one transaction:
// other processes see all of them or none. Other threads of this process wait
// for the batch. Batches nest; only the outermost one commits.
class RegistryBatch {
 public:
  RegistryBatch();
  ~RegistryBatch();  // rolls back unless Commit() succeeded
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;
  LSTATUS Commit();

 private:
  std::shared_ptr<registry_store::Store> store_;
  bool open_ = false;
};

}  // namespace os
