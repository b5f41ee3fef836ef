// What the search and hot-word windows ask of the icon cache and of the
// installed-software scan, in one place, so that the windows do not depend on
// how those subsystems spell their calls.
#pragma once

#include <string>

#include "platform/os/win_types.h"

namespace discovery {

// The cached 48-pixel icon of a program, else the default program icon.
std::u16string SoftIconPath(int softid);
// True when the icon cache already holds a file for the program (loadable or
// not: a failed download is not asked for again).
bool SoftIconFileExists(int softid);
// Queues the download of a program's icon into the icon cache; `window`
// (may be null) then gets UM_ICON_READY (softid, tag).
void RequestSoftIcon(const std::u16string& url, int softid, int tag, HWND window);
// Queues the download of a hot program's second logo. It is kept under a
// name of its own (never as another program's "<softid>.png").
void RequestSecondLogo(const std::u16string& url, int softid);

// True when the last scan lists the program as installed; `main_file` is then
// its main executable (empty when none was found).
bool InstalledMainFile(int softid, std::u16string& main_file);

}  // namespace discovery
