// The windows around the main window: feedback, settings, about, the
// version check, and the natives "runapp", "swiper", "feedbacktype".
#include "cef/main_window/cef_form.h"

#include <cctype>

#include "cef/main_window/native_params.h"
#include "cef/peripheral/peripheral_windows.h"
#include "cef/peripheral/self_update.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/fileapi.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"

namespace {

// The feedback program's name as the pages ask for it (letter case included).
constexpr char kFeedbackProgram[] = "quorral.exe";

// "scheme:" with a scheme of two characters or more; "C:" is a drive.
bool HasUrlScheme(const std::string& name) {
  std::size_t colon = name.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool HasFolder(const std::u16string& name) {
  return name.find_first_of(u"\\/:") != std::u16string::npos;
}

// What "runapp" may open: a file that is there, a program or a document. A
// name without a folder is left to the shell's search for programs, which
// finds files only; an address, a folder or a path to nothing is refused, so
// that a page cannot have the desktop open a site, a folder or a file: URL.
bool IsFileToOpen(const std::string& name) {
  if (HasUrlScheme(name)) return false;
  std::u16string path = os::AnsiToUtf16(name);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return !HasFolder(path);
}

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
    if (!IsFileToOpen(name)) {
      logkit::Warn("runapp: \"{}\" is no file to open; nothing opened", params);
      return;
    }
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
