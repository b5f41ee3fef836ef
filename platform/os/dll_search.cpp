#include "platform/os/dll_search.h"

BOOL SetDllDirectoryW(LPCWSTR /*path*/) { return TRUE; }

BOOL Wow64DisableWow64FsRedirection(void** old_value) {
  if (old_value) *old_value = nullptr;
  return TRUE;
}

BOOL Wow64RevertWow64FsRedirection(void* /*old_value*/) { return TRUE; }
