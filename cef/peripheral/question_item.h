// One common question of the feedback window: the question as a button and
// its answer below it, shown while the row is expanded.
#pragma once

#include <string>

#include "platform/ui/control/list.h"

namespace ui {
class RichEdit;
}

class CQuestionItemUI : public ui::ListContainerElement {
 public:
  // Loads the row's layout "cef/question_item.xml".
  CQuestionItemUI();

  void InitItem(const std::u16string& title, const std::u16string& content);
  void SetExpanded(bool expanded);
  bool IsExpanded() const { return expanded_; }
  void HandleMessage(ui::EventArgs& msg) override;

 private:
  bool OnHeaderClick(ui::EventArgs* args);
  bool OnAnswerTextChange(ui::EventArgs* args);

  bool expanded_ = false;
  ui::Control* answer_box_ = nullptr;
  ui::Control* question_ = nullptr;
  ui::Control* state_ = nullptr;
  ui::RichEdit* content_ = nullptr;
  int estimated_height_ = 0;
};

// The answer box's height before its lines are known: 20 per started 30
// UTF-16 units, plus 20.
int EstimatedAnswerHeight(const std::u16string& content);
