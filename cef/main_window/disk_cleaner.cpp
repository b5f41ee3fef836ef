#include "cef/main_window/disk_cleaner.h"

#include "platform/os/module_file.h"
#include "platform/os/shell_execute.h"
#include "platform/os/window_calls.h"

void StartDiskCleaner(const std::u16string& argument) {
  const std::u16string program = os::ProgramFolder() + u"lbrclean.exe";
  ShellExecuteW(nullptr, u"OPEN", program.c_str(), argument.c_str(), nullptr, SW_SHOW);
}
