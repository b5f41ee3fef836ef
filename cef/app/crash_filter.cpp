#include "cef/app/crash_filter.h"

#include "cef/common/program_identity.h"
#include "platform/os/crash_handler.h"

void InstallUnhandledExceptionHandler() {
  os::CrashHandlerSetup setup;
  setup.version_text = kCrashVersionText;
  setup.reporter = kCrashReporter;
  // A crashed process cannot draw; the box comes from a process of its own,
  // the message-box program installed beside this one.
  setup.message_command = {"message-box", "错误",
                           "你的程序 遇到一个错误，已停止运行，请重新启动"};
  os::InstallCrashHandler(setup);
}
