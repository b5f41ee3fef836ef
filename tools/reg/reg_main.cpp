// reg: the registry command of installers, uninstallers and tests.
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "tools/reg/reg_commands.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(os::Utf8ToUtf16(argv[i]));
  return regtool::RunReg(args);
}
