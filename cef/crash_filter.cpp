#include "cef/crash_filter.h"

#include "cef/program_identity.h"
#include "platform/os/crash_handler.h"

void InstallUnhandledExceptionHandler() {
  os::CrashHandlerSetup setup;
  setup.version_text = kCrashVersionText;
  setup.reporter = kCrashReporter;
  // No message helper exists yet to tell the user from a crashed process.
  os::InstallCrashHandler(setup);
}
