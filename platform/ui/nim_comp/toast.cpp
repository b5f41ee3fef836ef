/*
 * Shows a short message that closes itself. ShowToast cuts the text, creates the window and
 * centres it; OnCreate builds the box in code, fits the window to it and starts the timer;
 * HandleMessage ends the toast when that timer fires.
 */
#include "platform/ui/nim_comp/toast.h"

#include "platform/log/log.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/core/dpi_manager.h"

namespace nim_comp {

namespace {
constexpr UINT_PTR kCloseTimer = 1;
}  // namespace

std::u16string Toast::ShownText(const std::u16string& content) {
  // Characters, not UTF-16 units: a surrogate pair is never split.
  std::size_t end = 0;
  // Here end counts UTF-16 units and count counts characters: 500 surrogate pairs are 1000 units
  // and pass whole, while 501 plain letters become 500 and the ellipsis. An unpaired surrogate
  // counts as one character.
  for (std::size_t count = 0; end < content.size() && count < kMaxShownChars; ++count) {
    bool pair = end + 1 < content.size() && content[end] >= 0xD800 && content[end] <= 0xDBFF &&
                content[end + 1] >= 0xDC00 && content[end + 1] <= 0xDFFF;
    end += pair ? 2 : 1;
  }
  if (end == content.size()) return content;
  return content.substr(0, end) + u"\u2026";
}

void Toast::ShowToast(const std::u16string& content, int duration, HWND parent) {
  // A duration of zero or less becomes 3000 milliseconds.
  auto* toast = new Toast(ShownText(content), duration > 0 ? duration : 3000);
  if (!toast->Create(parent, u"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true)) {
    logkit::Error("toast: cannot be made");
    return;
  }
  toast->CenterWindow();
  toast->ShowWindow(true, false);
}

LRESULT Toast::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  // The kit's own look: a dark rounded box with the text wrapped in it.
  auto* root = new ui::VBox();
  root->SetFixedWidth(ui::DUI_LENGTH_AUTO, false, false);
  root->SetFixedHeight(ui::DUI_LENGTH_AUTO);
  root->SetBkColor(u"#CC303030");
  root->SetPadding(ui::UiRect(16, 12, 16, 12));
  auto* label = new ui::Label();
  label->SetName(u"content");
  label->SetAttribute(u"singleline", u"false");
  label->SetFixedWidth(ui::DUI_LENGTH_AUTO);
  label->SetFixedHeight(ui::DUI_LENGTH_AUTO);
  label->SetMaxWidth(ui::DpiManager::GetInstance()->ScaleValue(320));
  label->SetTextColor(u"#FFFFFFFF");
  label->SetText(content_);
  root->Add(label);
  AttachRoot(root);
  // The 352 is the label's limit of 320 plus 16 of padding on each side. The height of 10000
  // leaves room for the wrapped lines, so the text decides the window's height.
  ui::UiSize size = root->EstimateSize(ui::UiSize(ui::DpiManager::GetInstance()->ScaleValue(352), 10000));
  Resize(size.cx, size.cy, true, false);
  RegisterInManager();
  SetTimer(kCloseTimer, static_cast<UINT>(duration_));
  return 0;
}

LRESULT Toast::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_TIMER && wParam == kCloseTimer) {
    // A window timer repeats until it is killed, so it is stopped before closing.
    KillTimer(kCloseTimer);
    Close();
    return 0;
  }
  return ui::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace nim_comp
