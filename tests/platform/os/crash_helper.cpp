// A program that installs the crash handler and then fails as its argument
// says: "segv" (a bad write), "abort", "throw" (an uncaught exception) or
// "thread" (a bad write on a thread made by CreateThread); "message" is a bad
// write with the message program "crash-message-probe" (found beside this
// program) set to be told.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/crash_handler.h"
#include "platform/os/threads.h"

namespace {

void BadWrite() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

DWORD CrashingThread(LPVOID) {
  BadWrite();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "segv";
  std::vector<std::string> message;
  if (std::strcmp(how, "message") == 0) message = {"crash-message-probe", "错误", "text"};
  os::InstallCrashHandler({u"1.0.0.42811", u"./Morvast.exe Orlenmark.ini", message});
  if (std::strcmp(how, "abort") == 0) std::abort();
  if (std::strcmp(how, "throw") == 0) throw std::runtime_error("not caught");
  if (std::strcmp(how, "thread") == 0) {
    HANDLE thread = CreateThread(nullptr, 0, CrashingThread, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    return 0;
  }
  BadWrite();
  return 0;
}
