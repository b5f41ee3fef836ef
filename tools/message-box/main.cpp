// message-box CAPTION TEXT [TYPE]: shows a message box (UTF-8 texts, TYPE the
// MB_* number, default MB_OK) and exits with the button pressed (IDOK 1,
// IDCANCEL 2, IDYES 6, IDNO 7); 64 on bad arguments.
#include <charconv>
#include <cstring>

#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/shell/win_shell.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    logkit::Error("usage: message-box CAPTION TEXT [TYPE]");
    return 64;
  }
  UINT type = MB_OK;
  if (argc == 4) {
    const char* end = argv[3] + std::strlen(argv[3]);
    auto [ptr, ec] = std::from_chars(argv[3], end, type);
    if (ec != std::errc() || ptr != end) {
      logkit::Error("message-box: TYPE {} is not a number", argv[3]);
      return 64;
    }
  }
  std::u16string caption = os::Utf8ToUtf16(argv[1]);
  std::u16string text = os::Utf8ToUtf16(argv[2]);
  return MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
}
