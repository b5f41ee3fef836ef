// The environment block for a host program that the program starts (an
// installer script, aria2c, xdg-open, the stand-ins, the `reg` command).
//
// It is the host environment as this process got it (PATH untouched, HOME,
// DISPLAY, XDG_RUNTIME_DIR, …), never the Windows table of environment.h, plus
// the layer's settings as ORLENMARK_<NAME> variables: the prefix and the user
// name always, and every setting overridden in this process, so that children
// find the same prefix, registry database and program folder.
#pragma once

#include <string>
#include <vector>

namespace os {

// "NAME=value" entries, each name once.
std::vector<std::string> HostChildEnvironment();

}  // namespace os
