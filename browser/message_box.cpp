#include "browser/message_box.h"

#include "platform/log/log.h"
#include "platform/os/text.h"

namespace browser {
namespace {

std::function<void(const std::u16string&, const std::u16string&)>& Handler() {
  static auto* handler = new std::function<void(const std::u16string&, const std::u16string&)>();
  return *handler;
}

}  // namespace

void ShowMessageBox(const std::u16string& text, const std::u16string& caption) {
  logkit::Warn("browser: message box \"{}\": {}", os::Utf16ToUtf8(caption), os::Utf16ToUtf8(text));
  if (Handler()) Handler()(text, caption);
}

void SetMessageBoxHandler(std::function<void(const std::u16string&, const std::u16string&)> handler) {
  Handler() = std::move(handler);
}

}  // namespace browser
