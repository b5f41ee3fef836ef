// shortcut LINK TARGET — writes a shell link at LINK that points at TARGET.
// LINK is a Windows path when it starts with a drive, else a host path;
// TARGET is a Windows path. Exit code 0, or 1 with a message on failure.
#include <cstdio>
#include <string>

#include "platform/os/paths.h"
#include "platform/os/shell_link.h"
#include "platform/os/text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shortcut LINK TARGET\n");
    return 1;
  }
  std::u16string link = os::Utf8ToUtf16(argv[1]);
  if (!os::IsAbsoluteWindowsPath(link)) link = os::WindowsPath(argv[1]);
  if (!os::WriteShellLink(link, os::Utf8ToUtf16(argv[2]))) {
    std::fprintf(stderr, "shortcut: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
