#include "platform/os/debug_output.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace {

void Emit(const std::string& utf8) {
  static std::mutex lock;
  std::string target = os::Setting("debug_output", "");
  if (target.empty()) return;
  std::lock_guard<std::mutex> guard(lock);
  if (target == "stderr") {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    return;
  }
  if (std::FILE* file = std::fopen(target.c_str(), "ae")) {
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fclose(file);
  }
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  if (text) Emit(os::Utf16ToUtf8(text));
}

void OutputDebugStringA(LPCSTR text) {
  if (text) Emit(os::Utf16ToUtf8(os::AnsiToUtf16(text)));
}
