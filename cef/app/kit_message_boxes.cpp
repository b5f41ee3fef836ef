#include "cef/app/kit_message_boxes.h"

#include "browser/message_box.h"
#include "platform/ui/shell/win_shell.h"

void ShowEngineMessagesInKitBoxes() {
  browser::SetMessageBoxHandler([](const std::u16string& text, const std::u16string& caption) {
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
  });
}

void ShowNetworkStartFailure(const std::u16string& caption) {
  MessageBoxW(nullptr, u"初始化网络失败", caption.c_str(), MB_OK | MB_ICONERROR);
}
