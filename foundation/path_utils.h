// Folders and paths of the program and path pieces (Windows paths).
#pragma once

#include <string>
#include <string_view>

#include "platform/os/win_types.h"

// The program file's full path (at most 260 characters); empty on failure.
std::u16string GetModulePath();
// The program's folder with its trailing separator: the module path cut after
// its last '\' (else its last '/'); empty when there is none.
std::u16string GetExeDir();
// The same for the file of `module`.
std::u16string GetModuleDir(HMODULE module);
// The program's folder without a trailing separator (a drive root keeps its '\').
std::u16string GetAppDir();
// The Windows system folder with a trailing '\'.
std::u16string GetSystemDir();

// `path` cut after its last '\' (else its last '/'), the separator kept;
// empty when it has none.
std::u16string GetFolderOfPath(std::u16string_view path);
// '/' turned into '\', then the part after the last '\' (all of it when none).
std::u16string GetFileNameOfPath(std::u16string_view path);
// The part of the file name after its last '.'; the whole name when it has none.
std::u16string GetFileExt(std::u16string_view path);
// The text before the last '\' (without it); empty when there is none.
void CutAtLastBackslash(std::u16string& path);
// Appends '\' unless the text ends with '\' or '/'.
void AppendBackslash(std::u16string& path);

// True when the folder exists afterwards; missing parents are made first.
bool CreateDirectoryTree(std::u16string_view folder);

// The compact JSON of GetAppDir() + "\data\ravuzuz\updatelist.dat" when it
// exists and loads.
bool ReadUpdateList(std::u16string& json);
