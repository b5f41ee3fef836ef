#include "cef/peripheral/question_item.h"

#include "cef/common/window_messages.h"
#include "platform/os/window_calls.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/window/window.h"

namespace {

// One line of the answer's font with its leading.
constexpr int kAnswerLineHeight = 20;

}  // namespace

int EstimatedAnswerHeight(const std::u16string& content) {
  int lines = static_cast<int>((content.size() + 29) / 30);
  return lines * kAnswerLineHeight + 20;
}

CQuestionItemUI::CQuestionItemUI() { ui::GlobalManager::FillBoxWithCache(this, u"cef/question_item.xml"); }

void CQuestionItemUI::InitItem(const std::u16string& title, const std::u16string& content) {
  answer_box_ = FindSubControl(u"vbox_answer");
  question_ = FindSubControl(u"btn_question");
  state_ = FindSubControl(u"btn_state");
  content_ = dynamic_cast<ui::RichEdit*>(FindSubControl(u"lbl_content"));
  if (question_) question_->SetText(u"Q:" + title);
  estimated_height_ = EstimatedAnswerHeight(content);
  if (content_) {
    content_->SetText(content);
    content_->SetFixedHeight(estimated_height_);
  }
  SetExpanded(expanded_);
  auto on_header = ToWeakCallback([this](ui::EventArgs* args) { return OnHeaderClick(args); });
  if (question_) question_->AttachClick(on_header);
  if (state_) state_->AttachClick(on_header);
  if (content_) content_->AttachTextChange(ToWeakCallback([this](ui::EventArgs* args) { return OnAnswerTextChange(args); }));
}

void CQuestionItemUI::SetExpanded(bool expanded) {
  expanded_ = expanded;
  if (answer_box_) answer_box_->SetVisible(expanded);
  if (state_) state_->SetClass(expanded ? u"lbl_open" : u"lbl_close");
}

bool CQuestionItemUI::OnHeaderClick(ui::EventArgs*) {
  if (ui::Window* window = GetWindow()) SendMessageW(window->GetHWND(), UM_QUESTION_EXPANDED, reinterpret_cast<WPARAM>(this), 0);
  return false;
}

bool CQuestionItemUI::OnAnswerTextChange(ui::EventArgs*) {
  // The laid-out lines when the box knows them; until then the estimate.
  int lines = content_ ? content_->GetLineCount() : 0;
  if (content_ && lines > 0) content_->SetFixedHeight(std::max(estimated_height_, lines * kAnswerLineHeight));
  return false;
}

void CQuestionItemUI::HandleMessage(ui::EventArgs& msg) {
  // No hover look for question rows.
  if (msg.Type == ui::kEventMouseMove || msg.Type == ui::kEventMouseLeave) return;
  ui::ListContainerElement::HandleMessage(msg);
}
