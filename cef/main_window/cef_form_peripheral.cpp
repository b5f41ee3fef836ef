// The windows around the main window: feedback, settings, about, the
// version check, and the natives "runapp", "swiper", "feedbacktype".
#include "cef/main_window/cef_form.h"

#include "cef/main_window/native_params.h"
#include "cef/peripheral/peripheral_windows.h"
#include "cef/peripheral/self_update.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/shell_execute.h"

namespace {

// The feedback program's name as the pages ask for it (letter case included).
constexpr char kFeedbackProgram[] = "quorral.exe";

}  // namespace

void CefForm::ShowFeedback(int type, int problem_type) { ShowFeedbackWindow(GetHWND(), type, problem_type); }

void CefForm::ShowSettingsWindow() { ::ShowSettingsWindow(GetHWND()); }

void CefForm::ShowAboutWindow() { ::ShowAboutWindow(GetHWND()); }

void CefForm::OnMenuUpdate() { ::OnMenuUpdate(GetHWND()); }

// The bridge hands the natives only calls of the catalogue's own pages, so
// no other site can start a program here.
CppFunction CefForm::RunAppNative() {
  return ToWeakCallback([this](const std::string& params, CppReplyCallback reply) {
    std::string name = Utf8ToAnsi(ParseJsonToCefDictionary(params)->GetString(u"name").ToString());
    if (name == kFeedbackProgram) {
      ShowFeedback(0, 0);
      reply(true, "");
      return;
    }
    if (name.empty()) return;
    auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", name.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) logkit::Warn("runapp: \"{}\" could not be opened ({})", params, result);
  });
}

CppFunction CefForm::SwiperNative() {
  return ToWeakCallback([this](const std::string& params, CppReplyCallback) {
    CefRefPtr<CefDictionaryValue> request = ParseJsonToCefDictionary(params);
    ShowCarousel(GetHWND(), request->GetString(u"images").ToString(), request->GetInt(u"index"));
  });
}

CppFunction CefForm::FeedbackTypeNative() {
  return ToWeakCallback([this](const std::string& params, CppReplyCallback reply) {
    CefRefPtr<CefDictionaryValue> request = ParseJsonToCefDictionary(params);
    int type = request->GetInt(u"type");
    int problem_type = request->GetInt(u"problemtype");
    if (type != 0 || problem_type != 0) ShowFeedback(type, problem_type);
    CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
    answer->SetBool(u"result", true);
    reply(true, CefValueToJson(answer));
  });
}
