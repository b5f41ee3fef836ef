// The search drop-down: rows from the catalogue's reply, the usage event,
// closing on empty replies, and what its rows tell the main window.
#include "cef/discovery/search_list_form.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cef/discovery/popup_placement.h"
#include "cef/discovery/search_task_mgr.h"
#include "cef/discovery/searchlist_item.h"
#include "foundation/jsoncppRead.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "tests/cef/discovery/discovery_fixture.h"
#include "tests/foundation/server_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using discovery::SearchListForm;
using discovery::SearchlistItem;
using discoverytest::MessageSink;
using discoverytest::Pump;

// A reply text as the search worker reads and posts it.
discovery::SearchReply* Read(const std::u16string& text) {
  return new discovery::SearchReply(discovery::ReadSearchReply(text));
}

discovery::SearchReply* Reply(const std::u16string& softwares, const std::u16string& keyword = u"图",
                              const std::u16string& total = u"6") {
  return Read(u"{\"keyword\":\"" + keyword + u"\",\"totalCount\":" + total + u",\"softwares\":" + softwares +
              u"}");
}

std::u16string Entry(int softid, const std::u16string& name, bool with_downurl = true) {
  std::u16string id = os::Utf8ToUtf16(std::to_string(softid));
  return u"{\"softid\":" + id + u",\"softname\":\"" + name + u"\",\"filename\":\"" + id + u"_setup.exe\"" +
         (with_downurl ? u",\"downurl\":\"https://127.0.0.1/installers/" + id + u"_setup.exe\"" : u"") +
         u",\"filelogo\":\"\"}";
}

class SearchDropDown : public testsupport::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    discoverytest::StartKit();
  }
  void TearDown() override { discoverytest::StopKit(); }

  // A drop-down owned by the sink, made and shown as the main window does.
  SearchListForm* Open(MessageSink* owner, const std::u16string& keyword) {
    auto* form = new SearchListForm(owner->GetHWND(), ui::CPoint(200, 60), discovery::kMainWindowPopupFlags, keyword);
    EXPECT_TRUE(form->Create(owner->GetHWND(), u"SearchList", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true));
    form->Popup();
    return form;
  }

  static ui::ListBox* List(SearchListForm* form) {
    return dynamic_cast<ui::ListBox*>(form->FindControl(u"list_search"));
  }
  static SearchlistItem* Row(SearchListForm* form, int index) {
    return dynamic_cast<SearchlistItem*>(List(form)->GetItemAt(index));
  }

  // The usage events received; waits for at least `count` of them (each
  // reply sends one on a thread of its own, which must be done before the
  // test process ends).
  std::vector<Json::Value> UsageEvents(std::size_t count) {
    std::vector<Json::Value> events;
    testsupport::WaitUntil([&] {
      events.clear();
      for (const Json::Value& record : Records())
        if (record["service"] == "reportlog") events.push_back(record["fields"]);
      return events.size() >= count;
    });
    return events;
  }
};

TEST_F(SearchDropDown, ShowsTheCatalogueMatchesOfTheKeywordAndHangsBelowTheAnchor) {
  testsupport::RunOnUiThread([&] {
    MessageSink* owner = discoverytest::NewSink();
    SearchListForm* form = Open(owner, u"压缩");
    ASSERT_TRUE(Pump([&] { return List(form)->GetCount() > 0; }));
    EXPECT_EQ(Row(form, 0)->Name(), u"迅捷压缩");
    EXPECT_EQ(Row(form, 0)->Softid(), 1002);
    EXPECT_FALSE(Row(form, 0)->InstallButton()->IsVisible());  // only under the mouse
    EXPECT_EQ(form->GetWindowRect().left, 200);
    EXPECT_EQ(form->GetWindowRect().top, 61);
    EXPECT_EQ(form->GetWindowRect().GetHeight(), List(form)->GetCount() * 60 + 35 + 2);
    EXPECT_EQ(form->GetWindowRect().GetWidth(), 273);
    // A further keyword for the open drop-down replaces its rows.
    form->Search(u"PDF");
    ASSERT_TRUE(Pump([&] { return List(form)->GetCount() > 0 && Row(form, 0)->Name() == u"快读PDF"; }));
    EXPECT_EQ(UsageEvents(2).size(), 2u);
    DestroyWindow(form->GetHWND());
    DestroyWindow(owner->GetHWND());
  });
}

TEST_F(SearchDropDown, KeepsOnlyCompleteMatchesAndSizesItselfByTheRows) {
  testsupport::RunOnUiThread([&] {
    MessageSink* owner = discoverytest::NewSink();
    SearchListForm* form = Open(owner, u"");
    form->OnSearchReply(Reply(u"[" + Entry(1, u"一") + u"," + Entry(2, u"二", false) + u"," + Entry(3, u"三") + u"," +
                              Entry(4, u"四", false) + u"," + Entry(5, u"五") + u"," + Entry(6, u"六") + u"]"));
    ASSERT_EQ(List(form)->GetCount(), 4);
    EXPECT_EQ(Row(form, 1)->Name(), u"三");
    EXPECT_EQ(Row(form, 3)->Softid(), 6);
    // The header and the rows, and the one-pixel border around them.
    EXPECT_EQ(form->GetWindowRect().GetHeight(), 4 * 60 + 35 + 2);
    ui::UiRect inside = form->GetRoot()->GetPos();
    inside.Deflate(ui::UiRect(1, 1, 1, 1));
    for (int i = 0; i < List(form)->GetCount(); ++i) {
      ui::UiRect row = Row(form, i)->GetPos();
      EXPECT_EQ(row.GetHeight(), 60) << "row " << i;
      EXPECT_TRUE(inside.left <= row.left && row.right <= inside.right && inside.top <= row.top &&
                  row.bottom <= inside.bottom)
          << "row " << i << " (" << row.top << " to " << row.bottom << ") leaves the border's inside (" << inside.top
          << " to " << inside.bottom << ")";
    }
    EXPECT_EQ(form->Matches().size(), 4u);
    auto events = UsageEvents(1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["etid"].asString(), "6");
    EXPECT_EQ(events.back()["eid"].asString(), "47");
    DestroyWindow(form->GetHWND());
    DestroyWindow(owner->GetHWND());
  });
}

// A row for each of 20,000 matches, each with a relayout, froze the window
// for minutes and sized it 1.2 million pixels high.
TEST_F(SearchDropDown, TwentyThousandMatchesGiveTheSixRowsItShows) {
  testsupport::RunOnUiThread([&] {
    MessageSink* owner = discoverytest::NewSink();
    SearchListForm* form = Open(owner, u"");
    std::u16string softwares = u"[" + Entry(1, u"一", false);
    for (int i = 2; i <= 20000; ++i) softwares += u"," + Entry(i, u"程序");
    form->OnSearchReply(Reply(softwares + u"]", u"图", u"20000"));
    ASSERT_EQ(List(form)->GetCount(), 6);
    EXPECT_EQ(form->Matches().size(), 6u);
    EXPECT_EQ(Row(form, 0)->Softid(), 2);  // the incomplete first entry counts for nothing
    EXPECT_EQ(Row(form, 5)->Softid(), 7);
    EXPECT_EQ(form->GetWindowRect().GetHeight(), 6 * 60 + 35 + 2);
    EXPECT_FALSE(UsageEvents(1).empty());
    DestroyWindow(form->GetHWND());
    DestroyWindow(owner->GetHWND());
  });
}

TEST_F(SearchDropDown, EmptyOrUselessRepliesCloseItButTheUsageEventStillGoesOut) {
  struct Case {
    const char* what;
    discovery::SearchReply* reply;
    bool closes;
  };
  testsupport::RunOnUiThread([&] {
    MessageSink* owner = discoverytest::NewSink();
    const Case cases[] = {
        {"no softwares", Read(u"{\"keyword\":\"x\",\"totalCount\":0}"), true},
        {"an empty list", Reply(u"[]", u"空", u"0"), true},
        {"only incomplete entries", Reply(u"[" + Entry(9, u"九", false) + u"]"), true},
        {"unparsable", Read(u"<html>"), true},
        {"no reply at all", nullptr, false},
    };
    for (const Case& c : cases) {
      SearchListForm* form = Open(owner, u"");
      HWND hwnd = form->GetHWND();
      form->OnSearchReply(c.reply);
      // A close the reply asks for is posted: handled before a later task.
      discoverytest::PumpPastWhatIsPosted([&] { return !c.closes || !IsWindow(hwnd); });
      EXPECT_EQ(!IsWindow(hwnd), c.closes) << c.what;
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    // Every parsed reply sent its event, the one without softwares too.
    auto events = UsageEvents(4);
    ASSERT_GE(events.size(), 4u);
    std::vector<std::string> details;
    for (const Json::Value& e : events) details.push_back(e["detail"].asString());
    EXPECT_NE(std::find(details.begin(), details.end(), R"({"keyword":"x","count":0})"), details.end());
    EXPECT_NE(std::find(details.begin(), details.end(), R"({"keyword":"","count":0})"), details.end());
    DestroyWindow(owner->GetHWND());
  });
}

TEST(SearchEventDetail, IsValidJsonForAnyKeyword) {
  for (std::u16string keyword : {u"压缩", u"a\"b", u"c:\\d", u"tab\there", u""}) {
    std::string detail = discovery::SearchEventDetail(keyword, 42);
    Json::Value parsed;
    ASSERT_TRUE(ReadJsoncpp(os::Utf16ToUtf8(os::AnsiToUtf16(detail)), parsed)) << detail;
    EXPECT_EQ(os::Utf8ToUtf16(parsed["keyword"].asString()), keyword);
    EXPECT_EQ(parsed["count"].asInt(), 42);
    EXPECT_EQ(parsed.getMemberNames(), (std::vector<std::string>{"count", "keyword"}));
    EXPECT_EQ(std::count(detail.begin(), detail.end(), ' '), 0);  // no blanks of its own
  }
}

TEST_F(SearchDropDown, ChoosingARowOrItsInstallButtonTellsTheMainWindow) {
  testsupport::RunOnUiThread([&] {
    MessageSink* owner = discoverytest::NewSink();
    SearchListForm* form = Open(owner, u"");
    form->OnSearchReply(Reply(u"[" + Entry(1005, u"港湾影音") + u"," + Entry(1006, u"快读PDF") + u"]"));
    ASSERT_EQ(List(form)->GetCount(), 2);
    HWND popup = form->GetHWND();

    // The mouse over the second row shows its install button only.
    ui::UiRect second = Row(form, 1)->GetPos();
    SendMessageW(popup, WM_MOUSEMOVE, 0, MAKELPARAM(second.left + 20, (second.top + second.bottom) / 2));
    ASSERT_TRUE(Pump([&] { return Row(form, 1)->InstallButton()->IsVisible(); }));
    EXPECT_FALSE(Row(form, 0)->InstallButton()->IsVisible());

    // A click on the row (not on its button) selects it: its name into the
    // box, then its page without the install request.
    SendMessageW(popup, WM_LBUTTONDOWN, 0, MAKELPARAM(second.left + 20, (second.top + second.bottom) / 2));
    SendMessageW(popup, WM_LBUTTONUP, 0, MAKELPARAM(second.left + 20, (second.top + second.bottom) / 2));
    ASSERT_TRUE(Pump([&] { return !owner->Of(UM_OPEN_SOFT_PAGE).empty(); }));
    ASSERT_EQ(owner->Of(UM_SET_SEARCH_TEXT).size(), 1u);
    EXPECT_EQ(owner->Of(UM_SET_SEARCH_TEXT)[0].text, u"快读PDF");
    EXPECT_EQ(owner->Of(UM_SET_SEARCH_TEXT)[0].lparam, 0);
    EXPECT_EQ(owner->Of(UM_OPEN_SOFT_PAGE)[0].wparam, 1006u);
    EXPECT_EQ(owner->Of(UM_OPEN_SOFT_PAGE)[0].lparam, 0);

    // The install button of a program that is not installed asks the page to install.
    owner->received.clear();
    ui::Button* install = Row(form, 1)->InstallButton();
    ASSERT_TRUE(install->IsVisible());
    EXPECT_EQ(install->GetText(), u"安装");
    ui::UiRect button = install->GetPos();
    LPARAM at = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    SendMessageW(popup, WM_MOUSEMOVE, 0, at);
    SendMessageW(popup, WM_LBUTTONDOWN, 0, at);
    SendMessageW(popup, WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(Pump([&] { return !owner->Of(UM_OPEN_SOFT_PAGE).empty(); }));
    EXPECT_EQ(owner->Of(UM_SET_SEARCH_TEXT)[0].text, u"快读PDF");
    EXPECT_EQ(owner->Of(UM_OPEN_SOFT_PAGE)[0].wparam, 1006u);
    EXPECT_EQ(owner->Of(UM_OPEN_SOFT_PAGE)[0].lparam, 1);

    // Leaving the row hides its button again.
    SendMessageW(popup, WM_MOUSELEAVE, 0, 0);
    ASSERT_TRUE(Pump([&] { return !Row(form, 1)->InstallButton()->IsVisible(); }));
    EXPECT_EQ(UsageEvents(1).size(), 1u);
    DestroyWindow(popup);
    DestroyWindow(owner->GetHWND());
  });
}

TEST_F(SearchDropDown, ItsDestructionStopsTheSearchWorker) {
  testsupport::RunOnUiThread([&] {
    MessageSink* owner = discoverytest::NewSink();
    SearchListForm* form = Open(owner, u"压缩");
    EXPECT_TRUE(CSearchTaskMgr::GetInstance().WorkerRunning());
    DestroyWindow(form->GetHWND());
    EXPECT_FALSE(CSearchTaskMgr::GetInstance().WorkerRunning());
    DestroyWindow(owner->GetHWND());
  });
}

}  // namespace
