// The DLL search folder and WOW64 file-system redirection. Nothing on Linux
// depends on either: the calls are accepted and change nothing, so the
// engine's runtime folder never reaches a child (no LD_LIBRARY_PATH is made
// from it).
#pragma once

#include "platform/os/win_types.h"

BOOL SetDllDirectoryW(LPCWSTR path);
BOOL Wow64DisableWow64FsRedirection(void** old_value);
BOOL Wow64RevertWow64FsRedirection(void* old_value);
