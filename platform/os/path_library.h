// The shell's path helpers on Windows path texts.
#pragma once

#include "platform/os/win_types.h"

// Removes the last element and the '\' before it, keeping a drive root's '\'
// ("C:\a\b.exe" → "C:\a", "C:\b.exe" → "C:\"). TRUE when something was removed.
BOOL PathRemoveFileSpecW(LPWSTR path);
// Joins `more` to `path` (a MAX_PATH buffer) with exactly one '\', keeping
// `more`'s trailing '\'. FALSE, with `path` unchanged, when the result would
// not fit in MAX_PATH characters with its zero.
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
// TRUE for an existing file or folder; names compare ignoring case.
BOOL PathFileExistsW(LPCWSTR path);
