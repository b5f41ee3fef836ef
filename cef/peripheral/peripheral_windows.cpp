#include "cef/peripheral/peripheral_windows.h"

#include "cef/peripheral/about_form.h"
#include "cef/peripheral/feedback_form.h"
#include "cef/peripheral/setting_form.h"
#include "cef/peripheral/swiper_form.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "platform/ui/window/win_api.h"

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE;
constexpr DWORD kOverlayStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// The open window of a class, brought to the front; null when none is open.
template <class Form>
Form* BringForward(const char16_t* class_name) {
  auto windows = nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(class_name);
  for (ui::WindowImplBase* window : windows) {
    auto* form = dynamic_cast<Form*>(window);
    if (!form || form->IsDestroying()) continue;
    if (form->IsMinimized()) form->Restore();
    form->ActivateNow();
    return form;
  }
  return nullptr;
}

// Creates `form` owned by the main window, centred over it, fake-modal.
template <class Form>
Form* ShowBlocking(Form* form, HWND main_window, DWORD style) {
  if (!form->Create(main_window, form->GetWindowClassName().c_str(), style, 0, true)) {
    logkit::Error("{}: the window could not be made", os::Utf16ToUtf8(form->GetWindowClassName()));
    delete form;
    return nullptr;
  }
  form->CenterWindow();
  form->ShowModalFake(main_window);
  return form;
}

ui::UiRect RectOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return ui::UiRect(rect.left, rect.top, rect.right, rect.bottom);
}

}  // namespace

AboutForm* ShowAboutWindow(HWND main_window) {
  if (auto* open = BringForward<AboutForm>(AboutForm::kClassName)) return open;
  return ShowBlocking(new AboutForm(), main_window, kDialogStyle);
}

SettingForm* ShowSettingsWindow(HWND main_window) {
  if (auto* open = BringForward<SettingForm>(SettingForm::kClassName)) return open;
  return ShowBlocking(new SettingForm(), main_window, kDialogStyle);
}

FeedbackForm* ShowFeedbackWindow(HWND main_window, int type, int problem_type) {
  if (auto* open = BringForward<FeedbackForm>(FeedbackForm::kClassName)) return open;
  FeedbackForm* form = ShowBlocking(new FeedbackForm(type, problem_type), main_window, kDialogStyle);
  if (form) CServerApi::Get().ReportLog(6, 49, os::Utf16ToAnsi(u"点击反馈"), false);
  return form;
}

SwiperForm* ShowCarousel(HWND main_window, const std::string& images, int index) {
  int count = CarouselImageCount(images);
  if (count <= 0 || index < 0 || index >= count) {
    logkit::Warn("carousel: refused: {} pictures, index {}", count, index);
    return nullptr;
  }
  // One carousel at a time: the new pictures replace an open one (its image
  // window, owned by the overlay, goes with it).
  if (auto* open = nim_comp::WindowsManager::GetInstance()->GetWindow(SwiperForm::kClassName, u"overlay"))
    open->DestroyNow();

  ui::UiRect area = RectOf(main_window);
  auto* overlay = new SwiperForm(std::string(), 0);
  if (!overlay->Create(main_window, SwiperForm::kClassName, kOverlayStyle, 0, true)) {
    delete overlay;
    return nullptr;
  }
  overlay->SetPos(area, false, SWP_NOZORDER);
  overlay->ShowWindow(true, true);

  auto* image = new SwiperForm(images, index);
  if (!image->Create(overlay->GetHWND(), SwiperForm::kClassName, WS_POPUP, WS_EX_TOOLWINDOW, true, area)) {
    delete image;
    overlay->Close();
    return nullptr;
  }
  image->ShowWindow(true, true);
  overlay->SetImageWindow(image->GetHWND());
  return image;
}
