/*
 * Reads one length-prefixed message from standard input and writes a reply framed the same way.
 * The reader takes the header, checks the length and then reads the body, all within a single time
 * budget. A body that stops early is logged and its received part is still returned.
 */
#include "cef/app/native_message.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/log/log.h"
#include "platform/os/settings.h"
#include "platform/os/standard_input.h"

std::u16string ReadNativeMessage() {
  if (!os::StandardInputIsReadable()) return std::u16string();
  auto bound = static_cast<DWORD>(os::SettingNumber("native_message_wait_ms", 2000));
  auto started = std::chrono::steady_clock::now();
  unsigned char header[4];
  if (os::ReadStandardInput(header, sizeof header, bound) != sizeof header) return std::u16string();
  // Bytes 05 01 00 00 give 5 + 256 = 261. The top byte is widened first, since shifting 0x80 or
  // more by 24 would overflow a signed int.
  std::uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  auto limit = static_cast<std::uint64_t>(os::SettingNumber("native_message_max_bytes", 1 << 20));
  if (length > limit) {
    logkit::Warn("entry: a standard-input message of {} bytes is over the limit of {}; ignored", length, limit);
    return std::u16string();
  }
  std::string bytes(length, '\0');
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // With a bound of 2000 and 500 ms spent, 1500 remain. The unsigned subtraction would wrap
  // without the zero case.
  DWORD left = spent.count() >= bound ? 0 : bound - static_cast<DWORD>(spent.count());
  std::size_t got = length == 0 ? 0 : os::ReadStandardInput(bytes.data(), length, left);
  if (got != length) logkit::Warn("entry: the standard-input message ended after {} of {} bytes", got, length);
  std::u16string message;
  message.reserve(got);
  for (std::size_t i = 0; i < got; ++i) message.push_back(static_cast<unsigned char>(bytes[i]));
  return message;
}

void WriteNativeReply(std::string_view bytes) {
  auto length = static_cast<std::uint32_t>(bytes.size());
  unsigned char header[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                             static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  std::fwrite(header, 1, sizeof header, stdout);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
