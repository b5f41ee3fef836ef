// The feedback window: "问题反馈", a form that sends a problem report with a
// tag, a description and a contact, and "常见问题", the common questions by
// category as an accordion of question rows.
#pragma once

#include <string>
#include <vector>

#include "cef/peripheral/question_service.h"
#include "cef/peripheral/support_contacts.h"
#include "platform/ui/core/event.h"
#include "platform/ui/window/window_impl_base.h"

namespace ui {
class Combo;
class RichEdit;
class TabBox;
}  // namespace ui

class FeedbackForm : public ui::WindowImplBase {
 public:
  // `type`: the question category to preselect (its position); `problem_type`
  // above 0 opens the form (3 with the tag "软件升级").
  FeedbackForm(int type, int problem_type);

  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"feedback_new.xml"; }
  std::u16string GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

  int TypeId() const { return type_id_; }

  static constexpr char16_t kClassName[] = u"Feedback";

 private:
  bool OnClicked(ui::EventArgs* args);
  void ChooseTag(const std::u16string& option);
  void ChooseContactKind();
  void Submit();
  void OnFeedbackSent(bool accepted);
  void ShowQuestionPage(const std::u16string& suffix, ui::Control* option);
  void OnQuestionCategories(const std::vector<QuestionCategory>& categories);
  void OnQuestionList(int page, const std::vector<QuestionEntry>& entries);
  void OnQuestionExpanded(ui::Control* row);
  int ShownQuestionPage() const;
  void Alert(const std::u16string& text);

  ui::RichEdit* content_ = nullptr;
  ui::Combo* contact_kind_ = nullptr;
  ui::TabBox* pages_ = nullptr;
  ui::TabBox* question_pages_ = nullptr;
  std::u16string type_name_;
  std::u16string contact_kind_text_;
  int type_;
  int problem_type_;
  int type_id_ = 0;
  SupportContacts contacts_;
};
