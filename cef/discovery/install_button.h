// The install button of a search row and of a hot-program tile: what it says
// for the program's state, and what a click on an installed program does.
#pragma once

#include <string>

namespace ui {
class Button;
}

namespace discovery {

// Asks the installed-software scan about the program; enables the button
// and leaves the layout's "安装", or shows "打开" (installed, main file known)
// or "已安装" disabled (installed, no main file). True when installed.
bool ShowInstallState(ui::Button& button, int softid, std::u16string& main_file);
// Starts an installed program's main file (nothing for an empty path).
void OpenMainFile(const std::u16string& main_file);

}  // namespace discovery
