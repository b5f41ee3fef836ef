// The Windows user and computer names the layer reports. The user name also
// names the user's folders under C:\Users.
#pragma once

#include <string>
#include <vector>

namespace os {

// Setting "user_name"; by default the host account's name. Characters that a
// Windows file name cannot hold become '_'.
std::u16string WindowsUserName();

// The host account's home folders as Windows paths (Z:\…): HOME as this
// process got it and the account's home directory, each once.
std::vector<std::u16string> HostHomeFolders();

// The host name in upper case, up to its first '.', at most 15 characters (a
// NetBIOS name).
std::u16string ComputerName();

}  // namespace os
