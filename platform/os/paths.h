// Windows paths and their host form.
//
// Inside the program every path is a Windows path. `C:\` is the per-user
// prefix folder (setting "prefix"), `Z:\` is the host's `/`; every other drive
// names nothing. This file is the one place where host paths are made from
// Windows paths and back: nothing else builds host paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os/win_types.h"

namespace os {

// The host folder that `C:\` stands for, without a trailing '/'. Setting
// "prefix"; default $XDG_DATA_HOME/orlenmark/prefix (~/.local/share/…).
std::string PrefixDir();

// The host path a Windows path names, or nothing for a drive other than C: and
// Z:, a text with nothing before ":\", or a device path. '\' and '/' are both
// separators and repeated separators count as one. A relative path is resolved
// against the current folder. Each existing element is matched ignoring case
// (the first match in the folder's listing when the exact spelling is absent);
// elements that do not exist keep the spelling given.
std::optional<std::string> HostPath(std::u16string_view windows_path);

// The Windows path of a host path: under `C:\` inside the prefix, else under
// `Z:\`, with '\' separators. A relative host path is taken from the current
// folder.
std::u16string WindowsPath(std::string_view host_path);

// Windows path text helpers (no file-system access).
bool IsPathSeparator(char16_t c);
// Separators become '\' and runs of them one; the case is kept.
std::u16string NormalizeSeparators(std::u16string_view path);
// "X:\…" (or "X:/…"): an absolute path with a drive letter.
bool IsAbsoluteWindowsPath(std::u16string_view path);
// The folder part including its trailing '\' ("C:\a\b.txt" → "C:\a\"); empty
// when the path has no separator.
std::u16string FolderOfPath(std::u16string_view path);
// The part after the last separator.
std::u16string FileNameOfPath(std::u16string_view path);
// Joins with exactly one '\' between the parts; keeps `tail`'s trailing '\'.
std::u16string JoinPath(std::u16string_view head, std::u16string_view tail);

// The host path of this executable (/proc/self/exe) and its folder.
std::string ExecutableHostPath();
std::string ExecutableHostDir();

}  // namespace os
