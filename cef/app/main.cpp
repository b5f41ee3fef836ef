// The Linux process start: the arguments become the Windows command line
// (without the program name, as wWinMain receives it).
#include <vector>

#include "cef/app/win_main.h"
#include "platform/os/command_line.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(os::Utf8ToUtf16(argv[i]));
  std::u16string command_line = os::JoinCommandLine(arguments);
  return wWinMain(nullptr, nullptr, command_line.data(), SW_SHOWNORMAL);
}
