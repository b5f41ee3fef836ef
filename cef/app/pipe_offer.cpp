/*
 * Offers this start's command line to a named pipe and reports whether the server accepted it. The
 * exchange is one write followed by one bounded read, and the reply is echoed before it is judged.
 * The handle is closed on both the success and the failure path.
 */
#include "cef/app/pipe_offer.h"

#include <cstdio>
#include <string>

#include "cef/common/program_identity.h"
#include "platform/log/log.h"
#include "platform/os/fileapi.h"
#include "platform/os/handles.h"
#include "platform/os/io_object.h"
#include "platform/os/last_error.h"
#include "platform/os/settings.h"

bool OfferToStartPipe(const std::u16string& command_line) {
  HANDLE pipe = CreateFileW(kStartPipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    logkit::Debug("entry: no start pipe (error {})", GetLastError());
    return false;
  }
  std::u16string units = command_line.empty() ? std::u16string(1, u'\0') : command_line;
  DWORD written = 0;
  std::string reply;
  if (WriteFile(pipe, units.data(), static_cast<DWORD>(units.size() * sizeof(char16_t)), &written, nullptr)) {
    // Three bytes hold "OK" and a terminating zero.
    char buffer[3] = {};
    DWORD got = 0;
    auto bound = static_cast<DWORD>(os::SettingNumber("pipe_reply_wait_ms", 5000));
    if (os::ReadFileWithin(pipe, buffer, sizeof buffer, &got, bound)) {
      reply.assign(buffer, got);
      std::string line = "Received: " + reply + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    } else {
      logkit::Warn("entry: no reply from the start pipe (error {})", GetLastError());
    }
  } else {
    logkit::Warn("entry: cannot write to the start pipe (error {})", GetLastError());
  }
  CloseHandle(pipe);
  // A server may send the reply with its terminating zero.
  if (reply.size() == 3 && reply[2] == '\0') reply.resize(2);
  // A failed write or read leaves the reply empty, which compares unequal here and lets the start
  // go on.
  return reply == "OK";
}
