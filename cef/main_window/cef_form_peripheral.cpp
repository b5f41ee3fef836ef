// The windows around the main window: feedback, settings, about, the
// version check, and the natives "runapp", "swiper", "feedbacktype".
//
// Not built yet: every method below does nothing; the natives are null, so
// the pages get "Function does not exist." for them.
#include "cef/main_window/cef_form.h"

void CefForm::ShowFeedback(int, int) {}

void CefForm::ShowSettingsWindow() {}

void CefForm::ShowAboutWindow() {}

void CefForm::OnMenuUpdate() {}

CppFunction CefForm::RunAppNative() { return nullptr; }

CppFunction CefForm::SwiperNative() { return nullptr; }

CppFunction CefForm::FeedbackTypeNative() { return nullptr; }
