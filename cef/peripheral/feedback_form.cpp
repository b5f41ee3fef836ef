#include "cef/peripheral/feedback_form.h"

#include <charconv>

#include "cef/common/window_messages.h"
#include "cef/peripheral/feedback_text.h"
#include "cef/peripheral/question_item.h"
#include "cef/peripheral/question_service.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/shell/win_shell.h"

namespace {

constexpr char16_t kCaption[] = u"岚柏软件管家";
constexpr char16_t kQuestionOptionPrefix[] = u"opt_question_";
constexpr int kQuestionPages = 10;
constexpr int kUpdateProblemType = 3;

std::u16string Number(int value) { return os::Utf8ToUtf16(std::to_string(value)); }

int ParseDecimal(const std::u16string& text, int fallback) {
  std::string narrow = os::Utf16ToUtf8(text);
  int value = fallback;
  auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return error == std::errc() && end == narrow.data() + narrow.size() ? value : fallback;
}

std::u16string TextOf(ui::Window* window, const char16_t* name) {
  ui::Control* control = window->FindControl(name);
  return control ? control->GetText() : std::u16string();
}

void SetVisible(ui::Window* window, const char16_t* name, bool visible) {
  if (ui::Control* control = window->FindControl(name)) control->SetVisible(visible);
}

// Takes the heap reply a fetch thread posted.
std::unique_ptr<QuestionReply> TakeReply(WPARAM wparam) {
  return std::unique_ptr<QuestionReply>(reinterpret_cast<QuestionReply*>(wparam));
}

}  // namespace

FeedbackForm::FeedbackForm(int type, int problem_type) : type_(type), problem_type_(problem_type) {}

void FeedbackForm::InitWindow() {
  contacts_ = ReadSupportContacts();
  QuestionCategoriesThread(GetHWND());
  type_name_.clear();
  contact_kind_text_.clear();
  content_ = dynamic_cast<ui::RichEdit*>(FindControl(u"edit_content"));
  contact_kind_ = dynamic_cast<ui::Combo*>(FindControl(u"combo_type"));
  pages_ = dynamic_cast<ui::TabBox*>(FindControl(u"tab_feedback"));
  question_pages_ = dynamic_cast<ui::TabBox*>(FindControl(u"tab_question"));
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClicked(args); }));

  if (content_) content_->SetPromptText(FeedbackPrompt(nullptr, contacts_.customer_number));
  if (contact_kind_) {
    for (const char16_t* kind : {u"QQ", u"电话", u"微信"}) {
      auto* row = new ui::ListContainerElement();
      row->SetClass(u"listitem");
      row->SetFixedHeight(30);
      row->SetBkColor(u"white");
      row->SetTextPadding(ui::UiRect(6, 0, 6, 0));
      row->SetText(kind);
      contact_kind_->Add(row);
    }
    contact_kind_->SelectItem(0);
  }
  if (ui::Control* group = FindControl(u"btn_qqgroup")) group->SetText(contacts_.group_number);

  auto select = [this](const char16_t* name) {
    if (auto* option = dynamic_cast<ui::Option*>(FindControl(name))) option->Selected(true, false);
  };
  if (problem_type_ > 0) {
    select(u"opt_feedback");
    if (problem_type_ == kUpdateProblemType) {
      select(u"opt_update");
      ChooseTag(u"opt_update");
    }
    if (pages_) pages_->SelectItem(u"box_feedback");
  } else if (type_ > 0) {
    select(u"opt_question");
    if (pages_) pages_->SelectItem(u"box_question");
  }
}

LRESULT FeedbackForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case UM_QUESTION_EXPANDED:
      OnQuestionExpanded(reinterpret_cast<ui::Control*>(wparam));
      return 1;
    case UM_QUESTION_CATEGORIES:
      OnQuestionCategories(TakeReply(wparam)->categories);
      return 1;
    case UM_QUESTION_LIST: {
      auto reply = TakeReply(wparam);
      OnQuestionList(reply->page, reply->questions);
      return 1;
    }
    case UM_FEEDBACK_SENT:
      OnFeedbackSent(wparam == 0);
      return 1;
    default:
      return ui::WindowImplBase::HandleMessage(message, wparam, lparam);
  }
}

bool FeedbackForm::OnClicked(ui::EventArgs* args) {
  if (!args->pSender) return true;
  std::u16string name = args->pSender->GetName();
  if (FindFeedbackTag(name)) {
    ChooseTag(name);
  } else if (name == u"combo_type") {
    ChooseContactKind();
    return false;  // the native menu stands in for the combo's own list
  } else if (name == u"btn_qqgroup") {
    std::u16string url = GroupInviteUrl(contacts_);
    ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  } else if (name == u"btn_close" || name == u"btn_ok") {
    Close();
  } else if (name == u"btn_submit") {
    Submit();
  } else if (name == u"opt_feedback") {
    if (pages_) pages_->SelectItem(u"box_feedback");
  } else if (name == u"opt_question") {
    if (pages_) pages_->SelectItem(u"box_question");
  } else if (name.rfind(kQuestionOptionPrefix, 0) == 0) {
    ShowQuestionPage(name.substr(std::char_traits<char16_t>::length(kQuestionOptionPrefix)), args->pSender);
  }
  return true;
}

void FeedbackForm::ChooseTag(const std::u16string& option) {
  const FeedbackTag* tag = FindFeedbackTag(option);
  if (!tag) return;
  type_name_ = tag->name;
  type_id_ = tag->type_id;
  if (content_) content_->SetPromptText(FeedbackPrompt(tag, contacts_.customer_number));
  SetVisible(this, u"box_name", tag->asks_soft_name);
}

void FeedbackForm::ChooseContactKind() {
  if (!contact_kind_) return;
  HMENU menu = CreatePopupMenu();
  for (int i = 0; i < contact_kind_->GetCount(); ++i)
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), contact_kind_->GetItemAt(i)->GetText().c_str());
  ui::UiRect combo = contact_kind_->GetPos();
  ui::UiRect window = GetWindowRect();
  int chosen = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, window.left + combo.left, window.top + combo.bottom, 0,
                              GetHWND(), nullptr);
  DestroyMenu(menu);
  if (chosen > 0) contact_kind_->ChooseItem(chosen - 1);
}

void FeedbackForm::Alert(const std::u16string& text) {
  MessageBoxW(GetHWND(), text.c_str(), kCaption, MB_OK | MB_ICONERROR);
}

void FeedbackForm::Submit() {
  FeedbackInput input;
  input.type_id = type_id_;
  input.type_name = type_name_;
  input.soft_name = TextOf(this, u"edit_name");
  input.content = content_ ? content_->GetText() : std::u16string();
  input.contact = TextOf(this, u"edit_contact");
  input.contact_kind = contact_kind_ ? contact_kind_->GetText() : std::u16string();
  if (std::u16string refusal = CheckFeedbackInput(input); !refusal.empty()) {
    Alert(refusal);
    return;
  }
  contact_kind_text_ = input.contact_kind;
  std::string content = FeedbackField(FeedbackContentText(input));
  std::string contact = FeedbackField(FeedbackContactText(input));
  // The signed request has a length limit; a report that does not fit is
  // never sent, so the user is told here rather than thanked.
  if (!FeedbackRequestFits(type_id_, content, contact)) {
    Alert(u"反馈内容过长，请精简后再提交");
    return;
  }
  if (ui::Control* submit = FindControl(u"btn_submit")) submit->SetEnabled(false);
  CServerApi::Get().SetFeedback(type_id_, std::move(content), std::move(contact));
  CServerApi::Get().StartFeedbackThread(GetHWND());
}

void FeedbackForm::OnFeedbackSent(bool accepted) {
  if (!accepted) {
    if (ui::Control* submit = FindControl(u"btn_submit")) submit->SetEnabled(true);
    Alert(u"反馈提交失败，请检查网络后重试");
    return;
  }
  SetVisible(this, u"feedback_content", false);
  SetVisible(this, u"feedback_success", true);
}

void FeedbackForm::ShowQuestionPage(const std::u16string& suffix, ui::Control* option) {
  int page = ParseDecimal(suffix, -1);
  if (page < 0 || page >= kQuestionPages || !question_pages_) return;
  question_pages_->SelectItem(u"tab_question_page_" + suffix);
  auto* list = dynamic_cast<ui::Box*>(FindControl(u"list_question_" + suffix));
  if (!list || list->GetCount() > 0) return;
  QuestionListThread(GetHWND(), ParseDecimal(option->GetDataID(), 0), page);
}

void FeedbackForm::OnQuestionCategories(const std::vector<QuestionCategory>& categories) {
  for (int i = 0; i < static_cast<int>(categories.size()) && i < kQuestionPages; ++i) {
    auto* option = dynamic_cast<ui::Option*>(FindControl(kQuestionOptionPrefix + Number(i)));
    if (!option) continue;
    option->SetText(categories[i].name);
    option->SetDataID(Number(categories[i].id));
    option->SetVisible(true);
    if (i == type_) {
      QuestionListThread(GetHWND(), categories[i].id, i);
      option->Selected(true, false);
      if (question_pages_) question_pages_->SelectItem(u"tab_question_page_" + Number(i));
    }
  }
}

void FeedbackForm::OnQuestionList(int page, const std::vector<QuestionEntry>& entries) {
  auto* list = dynamic_cast<ui::Box*>(FindControl(u"list_question_" + Number(page)));
  if (!list) return;
  list->RemoveAll();
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* row = new CQuestionItemUI();
    list->Add(row);
    row->InitItem(entries[i].title, entries[i].content);
    row->SetExpanded(i == 0);
  }
}

int FeedbackForm::ShownQuestionPage() const { return question_pages_ ? question_pages_->GetCurSel() : -1; }

void FeedbackForm::OnQuestionExpanded(ui::Control* row) {
  auto* list = dynamic_cast<ui::Box*>(FindControl(u"list_question_" + Number(ShownQuestionPage())));
  if (!list) return;
  auto* clicked = dynamic_cast<CQuestionItemUI*>(row);
  bool open_clicked = clicked && !clicked->IsExpanded();
  for (int i = 0; i < list->GetCount(); ++i)
    if (auto* item = dynamic_cast<CQuestionItemUI*>(list->GetItemAt(i))) item->SetExpanded(open_clicked && item == clicked);
}
