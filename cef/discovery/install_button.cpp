#include "cef/discovery/install_button.h"

#include "cef/discovery/soft_lookups.h"
#include "platform/os/shell_execute.h"
#include "platform/os/window_calls.h"
#include "platform/ui/control/button.h"

namespace discovery {

bool ShowInstallState(ui::Button& button, int softid, std::u16string& main_file) {
  button.SetEnabled(true);
  bool installed = InstalledMainFile(softid, main_file);
  if (installed && !main_file.empty()) {
    button.SetText(u"打开");
  } else if (installed) {
    button.SetText(u"已安装");
    button.SetEnabled(false);
  }
  return installed;
}

void OpenMainFile(const std::u16string& main_file) {
  if (!main_file.empty()) ShellExecuteW(nullptr, u"open", main_file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace discovery
