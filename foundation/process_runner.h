// Starting programs for the install step, the self-update check and the
// download engine client, and showing a file in the desktop's file manager.
#pragma once

#include <functional>
#include <string>

#include "foundation/PvJsonEx.h"
#include "platform/os/win_types.h"

// Starts `"<path>" <parameters>` (the parameters unchanged, so empty ones
// leave a trailing blank). With a wait time (ms), waits that long for the
// program's primary thread. True when the process was created; on failure the
// last error stays as the start left it.
bool RunProcess(const std::u16string& path, const std::u16string& parameters, unsigned wait_ms);

// Runs an installer as RunProcess does and waits: up to 180000 ms for the
// installer, then, unless one of `reg_keys` (an array of registry key paths)
// exists, for every direct child the installer left running (at most 64;
// later ones are not included). That second wait is bounded by the setting
// "installer_children_wait_ms" (default 30 minutes), because an installer
// that leaves a program running must not hold its caller for ever; reaching
// the bound is logged. True when the installer was started.
bool RunInstallerAndCheck(const std::u16string& path, const std::u16string& parameters, PvJsonEx::Handle reg_keys);
// The same with the key test given (the form above uses RegKeyExists of
// foundation/registry_utils.h). `exit_code`, when given, gets the installer's
// exit code, STILL_ACTIVE (259) when it still ran after the wait.
bool RunInstallerAndCheck(const std::u16string& path, const std::u16string& parameters, PvJsonEx::Handle reg_keys,
                          const std::function<bool(const std::u16string&)>& key_exists, DWORD* exit_code = nullptr);

// Asks the shell to open "explorer.exe" with `/select, "<path>"` ('/' turned
// into '\'); the prefix's explorer.exe shows the item in the desktop's file
// manager. False for an empty path; true when the shell's result is above 32.
bool ShowInExplorer(std::u16string path);
