// The feedback window: its checks, a report that reaches the local server,
// and the common questions it fetches from there.
#include <json/json.h>

#include "cef/peripheral/feedback_form.h"
#include "cef/peripheral/peripheral_windows.h"
#include "cef/common/window_messages.h"
#include "cef/peripheral/question_item.h"
#include "cef/peripheral/question_service.h"
#include "foundation/jsoncppRead.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "platform/ui/control/rich_edit.h"
#include "tests/cef/peripheral/windows_test_support.h"
#include "tests/foundation/recording_window.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/wait_until.h"

namespace peripheraltest {
namespace {

using Feedback = PeripheralWindowTest;

void Type(ui::Window* window, const char16_t* name, const std::u16string& text) {
  window->FindControl(name)->SetText(text);
}

bool Selected(ui::Window* window, const char16_t* name) {
  auto* option = dynamic_cast<ui::Option*>(window->FindControl(name));
  return option && option->IsSelected();
}

ui::Box* List(ui::Window* window, int page) {
  return dynamic_cast<ui::Box*>(window->FindControl(u"list_question_" + os::Utf8ToUtf16(std::to_string(page))));
}

CQuestionItemUI* Row(ui::Window* window, int page, int index) {
  return dynamic_cast<CQuestionItemUI*>(List(window, page)->GetItemAt(index));
}

// The server's records of one service; waits (bounded) for `at_least`.
std::vector<Json::Value> Records(const std::string& service, size_t at_least) {
  std::vector<Json::Value> found;
  testsupport::WaitUntil([&] {
    found.clear();
    for (const std::string& line : TheWorld().server.RecordLines()) {
      Json::Value record;
      if (ReadJsoncpp(line, record) && record["service"].asString() == service) found.push_back(record);
    }
    return found.size() >= at_least;
  });
  return found;
}

// The message boxes the window showed (scripted), their texts.
std::vector<std::string> MessageTexts() {
  std::vector<std::string> texts;
  for (const std::string& line : Lines(TheWorld().dialog_record)) {
    if (line.rfind("messagebox\t", 0) != 0) continue;
    size_t caption_end = line.find('\t', 11);
    texts.push_back(line.substr(caption_end + 1, line.find('\t', caption_end + 1) - caption_end - 1));
  }
  return texts;
}

TEST_F(Feedback, AReportIsCheckedSentAndThanked) {
  os::OverrideSetting("dialog_answers", "1|1|1|1");
  size_t boxes_before = MessageTexts().size();
  size_t sent_before = Records("feedback", 0).size();
  RunWithOwner([&](OwnerWindow* owner) {
    FeedbackForm* form = ShowFeedbackWindow(owner->GetHWND(), 0, 0);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(owner->IsEnabled());
    EXPECT_EQ(ShowFeedbackWindow(owner->GetHWND(), 0, 0), form);
    EXPECT_TRUE(form->FindControl(u"box_feedback")->IsVisible());
    EXPECT_EQ(form->FindControl(u"combo_type")->GetText(), u"QQ");
    Screenshot(form->GetHWND(), "feedback_form");

    ClickControl(form, u"btn_submit");
    ClickControl(form, u"opt_notinstall");
    EXPECT_TRUE(form->FindControl(u"box_name")->IsVisible());
    Type(form, u"edit_content", u"安装到一半卡住了");
    Type(form, u"edit_contact", u"13800000000");
    ClickControl(form, u"btn_submit");
    Screenshot(form->GetHWND(), "feedback_form_install_tag");
    ClickControl(form, u"opt_other");
    EXPECT_FALSE(form->FindControl(u"box_name")->IsVisible());
    EXPECT_EQ(form->TypeId(), 4);
    ClickControl(form, u"btn_submit");
    ASSERT_TRUE(PumpUntil([&] { return form->FindControl(u"feedback_success")->IsVisible(); }));
    EXPECT_FALSE(form->FindControl(u"feedback_content")->IsVisible());
    Screenshot(form->GetHWND(), "feedback_thanks");
    ClickControl(form, u"btn_ok");
    ASSERT_TRUE(PumpUntil([&] { return owner->IsEnabled(); }));
  });
  std::vector<std::string> boxes = MessageTexts();
  ASSERT_EQ(boxes.size(), boxes_before + 2);
  EXPECT_EQ(boxes[boxes_before], "请选择问题标签");
  EXPECT_EQ(boxes[boxes_before + 1], "软件名称为空或超过100字数");
  std::vector<Json::Value> sent = Records("feedback", sent_before + 1);
  ASSERT_EQ(sent.size(), sent_before + 1);
  const Json::Value& fields = sent.back()["fields"];
  EXPECT_EQ(fields["typeId"].asString(), "4");
  EXPECT_EQ(fields["content"].asString(), "[其它问题]安装到一半卡住了");
  EXPECT_EQ(fields["contact"].asString(), "[QQ]13800000000");
  bool opened_event = false;
  for (const Json::Value& event : Records("reportlog", 1))
    opened_event |= event["fields"]["etid"].asString() == "6" && event["fields"]["eid"].asString() == "49" &&
                    event["fields"]["detail"].asString() == "点击反馈";
  EXPECT_TRUE(opened_event);
}

TEST_F(Feedback, AReportTooLongForTheRequestIsRefusedWithAMessage) {
  os::OverrideSetting("dialog_answers", "1");
  size_t boxes_before = MessageTexts().size();
  RunWithOwner([&](OwnerWindow* owner) {
    FeedbackForm* form = ShowFeedbackWindow(owner->GetHWND(), 0, 3);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(Selected(form, u"opt_update"));
    EXPECT_EQ(form->TypeId(), 6);
    Type(form, u"edit_content", std::u16string(300, u'慢'));
    Type(form, u"edit_contact", u"12345");
    ClickControl(form, u"btn_submit");
    EXPECT_TRUE(form->FindControl(u"btn_submit")->IsEnabled());
    EXPECT_TRUE(form->FindControl(u"feedback_content")->IsVisible());
  });
  std::vector<std::string> boxes = MessageTexts();
  ASSERT_EQ(boxes.size(), boxes_before + 1);
  EXPECT_EQ(boxes.back(), "反馈内容过长，请精简后再提交");
}

TEST_F(Feedback, CommonQuestionsAreFetchedByCategoryAndOpenOneAtATime) {
  RunWithOwner([&](OwnerWindow* owner) {
    FeedbackForm* form = ShowFeedbackWindow(owner->GetHWND(), 2, 0);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->FindControl(u"box_question")->IsVisible());
    ASSERT_TRUE(PumpUntil([&] { return List(form, 2)->GetCount() == 2; }));
    EXPECT_EQ(form->FindControl(u"opt_question_0")->GetText(), u"下载安装");
    EXPECT_EQ(form->FindControl(u"opt_question_3")->GetText(), u"账号与其他");
    EXPECT_FALSE(form->FindControl(u"opt_question_4")->IsVisible());
    EXPECT_TRUE(Selected(form, u"opt_question_2"));
    EXPECT_TRUE(Row(form, 2, 0)->IsExpanded());
    EXPECT_FALSE(Row(form, 2, 1)->IsExpanded());
    EXPECT_EQ(List(form, 0)->GetCount(), 0);  // only the preselected category is fetched

    ClickControl(form, u"opt_question_0");
    ASSERT_TRUE(PumpUntil([&] { return List(form, 0)->GetCount() == 4; }));
    EXPECT_EQ(Row(form, 0, 0)->FindSubControl(u"btn_question")->GetText(), u"Q:软件下载速度很慢怎么办？");
    PumpFor(200);
    Screenshot(form->GetHWND(), "feedback_questions");
    uitest::Click(form, Row(form, 0, 2)->FindSubControl(u"btn_question"));
    EXPECT_FALSE(Row(form, 0, 0)->IsExpanded());
    EXPECT_TRUE(Row(form, 0, 2)->IsExpanded());
    Screenshot(form->GetHWND(), "feedback_question_opened");
    uitest::Click(form, Row(form, 0, 2)->FindSubControl(u"btn_state"));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Row(form, 0, i)->IsExpanded()) << i;
  });
}

// The window parsed each reply on the UI thread (seconds for a large one):
// now the fetch thread reads it and posts only what the window shows.
TEST_F(Feedback, QuestionRepliesArriveReadByTheFetchThread) {
  testsupport::RecordingWindow window;
  auto next_reply = [&](UINT message) {
    std::vector<testsupport::PostedMessage> posted;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      for (const auto& one : window.Take()) posted.push_back(one);
      return !posted.empty();
    }));
    if (posted.empty()) return std::unique_ptr<QuestionReply>();
    EXPECT_EQ(posted[0].message, message);
    return std::unique_ptr<QuestionReply>(reinterpret_cast<QuestionReply*>(posted[0].wparam));
  };
  QuestionCategoriesThread(window.hwnd());
  std::unique_ptr<QuestionReply> categories = next_reply(UM_QUESTION_CATEGORIES);
  ASSERT_TRUE(categories);
  ASSERT_EQ(categories->categories.size(), 4u);
  EXPECT_EQ(categories->categories[0].name, u"下载安装");
  QuestionListThread(window.hwnd(), categories->categories[0].id, 3);
  std::unique_ptr<QuestionReply> questions = next_reply(UM_QUESTION_LIST);
  ASSERT_TRUE(questions);
  EXPECT_EQ(questions->page, 3);
  ASSERT_EQ(questions->questions.size(), 4u);
  EXPECT_FALSE(questions->questions[0].title.empty());
}

}  // namespace
}  // namespace peripheraltest
