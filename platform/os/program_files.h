// Inside the OS layer: which file a program name means, and how it runs.
#pragma once

#include <string>
#include <vector>

namespace os {

struct Resolved {
  std::string host;           // the program file
  std::u16string image_name;  // its Windows file name, for snapshots
};

// True when the text names a folder ('\', '/' or a drive).
bool HasFolder(std::u16string_view token);
// The program file of a command line's first token: a name without a folder is
// searched in the program folder, the current folder, C:\Windows\System32,
// C:\Windows and the Windows environment's "Path"; ".exe" is added to a name without an extension. Sets the last
// error (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED for a folder) on failure.
bool ResolveProgram(std::u16string token, Resolved& out);
// The launcher of a runnable file: {file} for ELF (given its execute bit when
// it lacks one), {interpreter, [argument,] file} for "#!". Sets
// ERROR_BAD_EXE_FORMAT for anything else.
bool PrepareRunnable(const std::string& host, std::vector<std::string>& launcher);
// ELF or "#!", without changing anything.
bool LooksRunnable(const std::string& host);

}  // namespace os
