#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/core/values.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "tests/platform/ui/ui_test_support.h"

namespace {

using uitest::Click;
using uitest::TestWindow;

class Events : public ::testing::Test {
 protected:
  void SetUp() override { uitest::StartKit(); }
  void TearDown() override { uitest::StopKit(); }

  // Creates the test main window and runs `body` with it on the UI thread.
  void WithMainWindow(const std::function<void(TestWindow*)>& body) {
    uitest::RunOnUi([&] {
      auto* window = new TestWindow(u"test", u"main.xml");
      ASSERT_TRUE(window->Create(nullptr, u"测试", WS_POPUP | WS_VISIBLE, 0));
      body(window);
      if (IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
    });
  }
};

// Records what reached a callback: "<who>:<event>:<sender>".
struct Trace {
  std::vector<std::string> lines;
  ui::EventCallback Record(const std::string& who, bool result = true) {
    return [this, who, result](ui::EventArgs* args) {
      lines.push_back(who + ":" + std::to_string(args->Type) + ":" + ui::U8(args->pSender->GetName()));
      return result;
    };
  }
};

TEST_F(Events, ControlsAreAttachedAndLaidOutBeforeInitWindow) {
  uitest::RunOnUi([&] {
    auto* window = new TestWindow(u"test", u"main.xml", u"EventsMain", u"main-id");
    bool checked = false;
    window->on_init = [&](TestWindow* w) {
      ui::Control* edit = w->FindControl(u"edit");
      ASSERT_TRUE(edit);
      EXPECT_TRUE(edit->IsInited());
      EXPECT_EQ(edit->GetWindow(), w);
      EXPECT_FALSE(edit->GetPos().IsRectEmpty());
      EXPECT_TRUE(IsWindow(w->GetHWND()));
      EXPECT_EQ(nim_comp::WindowsManager::GetInstance()->GetWindow(u"EventsMain", u"main-id"), w);
      checked = true;
    };
    HWND hwnd = window->Create(nullptr, u"测试", WS_POPUP, 0);
    ASSERT_TRUE(hwnd);
    EXPECT_TRUE(checked);
    EXPECT_EQ(window->GetWindowRect(), ui::UiRect(0, 0, 800, 600));
    EXPECT_EQ(window->FindControl(u"title_bar")->GetPos(), ui::UiRect(0, 0, 800, 35));
    EXPECT_EQ(window->FindControl(u"tab_bar")->GetPos(), ui::UiRect(0, 35, 100, 600));
    EXPECT_EQ(window->FindControl(u"edit")->GetPos(), ui::UiRect(110, 45, 790, 75));
    EXPECT_EQ(window->FindControl(u"closebtn")->GetPos(), ui::UiRect(765, 0, 795, 30));
    EXPECT_EQ(FindWindowW(u"eventsmain", u"测试"), hwnd) << "class names ignore case";
    EXPECT_EQ(FindWindowW(u"EventsMain", u"other"), nullptr);
    EXPECT_EQ(nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(u"EventsMain").size(), 1u);
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nim_comp::WindowsManager::GetInstance()->GetWindow(u"EventsMain", u"main-id"), nullptr);
    EXPECT_EQ(FindWindowW(u"EventsMain", nullptr), nullptr);
  });
}

TEST_F(Events, ClickCallbacksRunInOrderThenBubbleAndFalseStops) {
  WithMainWindow([&](TestWindow* window) {
    Trace trace;
    auto* root = window->GetRoot();
    auto* page = dynamic_cast<ui::Box*>(window->FindControl(u"page0"));
    ui::Control* ok = window->FindControl(u"btn_ok");
    root->AttachBubbledEvent(ui::kEventClick, trace.Record("root"));
    page->AttachBubbledEvent(ui::kEventClick, trace.Record("page"));
    ok->AttachClick(trace.Record("first"));
    ok->AttachClick(trace.Record("second"));
    Click(window, ok);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"first:41:btn_ok", "second:41:btn_ok", "page:41:btn_ok",
                                                     "root:41:btn_ok"}));
    trace.lines.clear();
    ok->AttachClick(trace.Record("third", false));
    ok->AttachClick(trace.Record("never"));
    Click(window, ok);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"first:41:btn_ok", "second:41:btn_ok", "third:41:btn_ok"}));

    // A bubbled callback answering false stops the boxes above it.
    trace.lines.clear();
    ui::Control* page1_button = window->FindControl(u"chk");
    page->AttachBubbledEvent(ui::kEventClick, trace.Record("page stops", false));
    Click(window, page1_button);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"page:41:chk", "page stops:41:chk"}));
  });
}

TEST_F(Events, OnlyEnabledVisibleControlsAreClickedAlphaZeroIncluded) {
  WithMainWindow([&](TestWindow* window) {
    Trace trace;
    window->GetRoot()->AttachBubbledEvent(ui::kEventClick, trace.Record("root"));
    ui::Control* ok = window->FindControl(u"btn_ok");
    ok->SetEnabled(false);
    Click(window, ok);
    EXPECT_TRUE(trace.lines.empty());
    ok->SetEnabled(true);
    ui::Control* ghost = window->FindControl(u"btn_ghost");
    EXPECT_EQ(ghost->GetAlpha(), 0);
    Click(window, ghost);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"root:41:btn_ghost"}));
    // A press that is released elsewhere is no click.
    trace.lines.clear();
    SendMessageW(window->GetHWND(), WM_LBUTTONDOWN, 0, uitest::CenterOf(ok));
    SendMessageW(window->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(5, 300));
    EXPECT_TRUE(trace.lines.empty());
    // Hidden controls take no room and no clicks: the ghost moved left.
    EXPECT_FALSE(window->FindControl(u"btn_hidden")->IsLaidOut());
    EXPECT_EQ(ghost->GetPos().left, ok->GetPos().right);
  });
}

TEST_F(Events, OptionGroupsSelectOneAndRaiseSelectAndUnselect) {
  WithMainWindow([&](TestWindow* window) {
    Trace trace;
    window->GetRoot()->AttachBubbledEvent(ui::kEventClick, trace.Record("click"));
    window->GetRoot()->AttachBubbledEvent(ui::kEventSelect, trace.Record("select"));
    window->GetRoot()->AttachBubbledEvent(ui::kEventUnSelect, trace.Record("unselect"));
    auto* page0 = dynamic_cast<ui::Option*>(window->FindControl(u"opt_page0"));
    auto* page1 = dynamic_cast<ui::Option*>(window->FindControl(u"opt_page1"));
    auto* box = dynamic_cast<ui::OptionBox*>(window->FindControl(u"opt_box"));
    ASSERT_TRUE(page0 && page1 && box);
    EXPECT_TRUE(page0->IsSelected());
    EXPECT_FALSE(window->FindControl(u"face_on")->IsOwnVisible());
    EXPECT_TRUE(window->FindControl(u"face_off")->IsOwnVisible());

    Click(window, page1);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"click:41:opt_page1", "unselect:43:opt_page0",
                                                     "select:42:opt_page1"}));
    EXPECT_TRUE(page1->IsSelected());
    EXPECT_FALSE(page0->IsSelected());

    trace.lines.clear();
    Click(window, page1);  // already selected: stays so, clicks still count
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"click:41:opt_page1"}));
    EXPECT_TRUE(page1->IsSelected());

    trace.lines.clear();
    Click(window, window->FindControl(u"face_off"));  // labels let the press through to the box
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"click:41:opt_box", "unselect:43:opt_page1",
                                                     "select:42:opt_box"}));
    EXPECT_TRUE(window->FindControl(u"face_on")->IsOwnVisible());
    EXPECT_FALSE(window->FindControl(u"face_off")->IsOwnVisible());

    trace.lines.clear();
    page0->Selected(true, false);  // by code, silently
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_FALSE(box->IsSelected());
    page1->Selected(true, true);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"unselect:43:opt_page0", "select:42:opt_page1"}));
  });
}

TEST_F(Events, CheckBoxToggles) {
  WithMainWindow([&](TestWindow* window) {
    Trace trace;
    auto* chk = dynamic_cast<ui::CheckBox*>(window->FindControl(u"chk"));
    ASSERT_TRUE(chk);
    chk->AttachSelect(trace.Record("select"));
    chk->AttachUnSelect(trace.Record("unselect"));
    Click(window, chk);
    Click(window, chk);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"select:42:chk", "unselect:43:chk"}));
    chk->Selected(true);
    EXPECT_TRUE(chk->IsSelected());
    EXPECT_EQ(trace.lines.size(), 2u);
  });
}

TEST_F(Events, TextChangesAndFocus) {
  WithMainWindow([&](TestWindow* window) {
    Trace trace;
    auto* edit = dynamic_cast<ui::RichEdit*>(window->FindControl(u"edit"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->GetPromptText(), u"请输入");
    edit->AttachTextChange(trace.Record("text"));
    edit->AttachSetFocus(trace.Record("focus"));
    edit->AttachKillFocus(trace.Record("blur"));
    edit->SetText(u"abc");
    edit->SetText(u"abc");
    edit->SetText(u"");
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"text:46:edit", "text:46:edit", "text:46:edit"}));

    trace.lines.clear();
    Click(window, edit);
    EXPECT_TRUE(edit->IsFocused());
    SendMessageW(window->GetHWND(), WM_CHAR, u'x', 0);
    SendMessageW(window->GetHWND(), WM_CHAR, u'y', 0);
    SendMessageW(window->GetHWND(), WM_KEYDOWN, VK_BACK, 0);
    EXPECT_EQ(edit->GetText(), u"x");
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"focus:36:edit", "text:46:edit", "text:46:edit",
                                                     "text:46:edit"}));

    // The window sees keys first; what it answers never reaches the box.
    window->on_message = [](UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
      handled = msg == WM_KEYDOWN;
      return 1;
    };
    SendMessageW(window->GetHWND(), WM_KEYDOWN, VK_BACK, 0);
    EXPECT_EQ(edit->GetText(), u"x");
    window->on_message = nullptr;

    edit->SetReadOnly(true);
    SendMessageW(window->GetHWND(), WM_CHAR, u'z', 0);
    EXPECT_EQ(edit->GetText(), u"x");

    // Focus moved by code: to a hidden control it still leaves the old one.
    trace.lines.clear();
    window->FindControl(u"btn_hidden")->SetFocus();
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_EQ(window->GetFocusControl(), nullptr);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"blur:37:edit"}));
    edit->SetFocus();
    edit->SetVisible(false);  // hiding the focused control takes the focus off it
    EXPECT_EQ(window->GetFocusControl(), nullptr);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"blur:37:edit", "focus:36:edit", "blur:37:edit"}));
  });
}

// A row that records what its HandleMessage sees, as the program's rows do.
class RecordingRow : public ui::ListContainerElement {
 public:
  std::vector<int>* seen = nullptr;
  void HandleMessage(ui::EventArgs& msg) override {
    if (seen && (msg.Type == ui::kEventMouseMove || msg.Type == ui::kEventMouseLeave)) seen->push_back(msg.Type);
    ui::ListContainerElement::HandleMessage(msg);
  }
};

TEST_F(Events, RowsSeeThePointerOverTheirChildrenAndSelectOnClicks) {
  WithMainWindow([&](TestWindow* window) {
    auto* list = dynamic_cast<ui::ListBox*>(window->FindControl(u"list"));
    ASSERT_TRUE(list);
    std::vector<int> seen;
    std::vector<RecordingRow*> rows;
    for (int i = 0; i < 3; ++i) {
      auto* row = new RecordingRow();
      ui::GlobalManager::FillBoxWithCache(row, u"test/row.xml");
      row->SetName(ui::IntText(100 + i));
      row->seen = &seen;
      list->Add(row);
      rows.push_back(row);
    }
    EXPECT_EQ(rows[2]->GetIndex(), 2);
    Trace trace;
    list->AttachSelect(trace.Record("list"));
    rows[0]->AttachMouseLeave(trace.Record("leave"));
    window->GetRoot()->AttachBubbledEvent(ui::kEventClick, trace.Record("root"));
    HWND hwnd = window->GetHWND();

    uitest::MoveTo(hwnd, uitest::CenterOf(rows[0]->FindSubControl(u"label_name")));
    uitest::MoveTo(hwnd, uitest::CenterOf(rows[0]->FindSubControl(u"btn_detail")));
    EXPECT_EQ(seen, (std::vector<int>{ui::kEventMouseMove, ui::kEventMouseMove})) << "no leave inside the row";
    uitest::MoveTo(hwnd, uitest::CenterOf(rows[1]));
    EXPECT_EQ(seen, (std::vector<int>{ui::kEventMouseMove, ui::kEventMouseMove, ui::kEventMouseLeave,
                                      ui::kEventMouseMove}));
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"leave:16:100"}));

    trace.lines.clear();
    Click(window, rows[1]->FindSubControl(u"btn_detail"));
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"root:41:btn_detail"}));
    EXPECT_EQ(list->GetCurSel(), -1) << "a button's click does not select the row";
    trace.lines.clear();
    Click(window, rows[1]->FindSubControl(u"label_name"));
    Click(window, rows[1]->FindSubControl(u"icon"));
    EXPECT_EQ(trace.lines,
              (std::vector<std::string>{"root:41:101", "list:42:list", "root:41:101", "list:42:list"}));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_TRUE(rows[1]->IsSelected());

    // The list numbers rows again after sorting, descending by name here.
    list->SortItems([](ui::Control* a, ui::Control* b, void*) { return a->GetName() > b->GetName() ? -1 : 1; },
                    nullptr);
    EXPECT_EQ(list->GetItemAt(0)->GetName(), u"102");
    EXPECT_EQ(rows[2]->GetIndex(), 0);
    EXPECT_EQ(rows[0]->GetIndex(), 2);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(rows[2]->GetPos().top, list->GetPos().top);
  });
}

TEST_F(Events, DoubleClicksAndTheWheelReachRowsAndLists) {
  WithMainWindow([&](TestWindow* window) {
    auto* list = dynamic_cast<ui::ListBox*>(window->FindControl(u"list"));
    std::vector<ui::ListContainerElement*> rows;
    for (int i = 0; i < 12; ++i) {
      auto* row = new ui::ListContainerElement();
      ui::GlobalManager::FillBoxWithCache(row, u"test/row.xml");
      list->Add(row);
      rows.push_back(row);
    }
    Trace trace;
    rows[0]->AttachDoubleClick([&](ui::EventArgs* args) {
      trace.lines.push_back("double:" + std::to_string(args->Type));
      return true;
    });
    HWND hwnd = window->GetHWND();
    SendMessageW(hwnd, WM_LBUTTONDBLCLK, 0, uitest::CenterOf(rows[0]->FindSubControl(u"label_name")));
    EXPECT_EQ(trace.lines, std::vector<std::string>{"double:19"});

    // Twelve rows of 60 run past the list's view; the wheel moves the view.
    int view = list->GetPos().GetHeight();
    EXPECT_EQ(list->GetScrollRange(), 12 * 60 - view);
    int top = rows[0]->GetPos().top;
    uitest::MoveTo(hwnd, uitest::CenterOf(rows[1]));
    SendMessageW(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-WHEEL_DELTA)) << 16, 0);
    EXPECT_EQ(list->GetScrollPos(), 40);
    EXPECT_EQ(rows[0]->GetPos().top, top - 40);
    list->SetScrollPos(100000);
    EXPECT_EQ(list->GetScrollPos(), list->GetScrollRange());
    list->SelectItem(0);
    EXPECT_EQ(list->GetScrollPos(), 0) << "selecting brings the row into view";
  });
}

TEST_F(Events, AWindowMayGoInsideItsInitWindow) {
  uitest::RunOnUi([&] {
    auto* window = new TestWindow(u"test", u"main.xml");
    bool deleted = false;
    window->on_deleted = [&] { deleted = true; };
    window->on_init = [](TestWindow* w) { DestroyWindow(w->GetHWND()); };
    EXPECT_EQ(window->Create(nullptr, u"测试", WS_POPUP | WS_VISIBLE, 0), nullptr);
    EXPECT_TRUE(deleted);
  });
}

TEST_F(Events, ARowMayRemoveItselfInItsOwnCallback) {
  WithMainWindow([&](TestWindow* window) {
    auto* list = dynamic_cast<ui::ListBox*>(window->FindControl(u"list"));
    auto* row = new ui::ListContainerElement();
    ui::GlobalManager::FillBoxWithCache(row, u"test/row.xml");
    list->Add(row);
    bool destroyed = false;
    struct Watch : nbase::SupportWeakCallback {};
    ui::Control* button = row->FindSubControl(u"btn_detail");
    auto flag = button->GetWeakFlag();
    Trace trace;
    window->GetRoot()->AttachBubbledEvent(ui::kEventClick, trace.Record("root"));
    button->AttachClick([&](ui::EventArgs*) {
      list->Remove(row);
      destroyed = flag.expired();
      return true;
    });
    button->AttachClick(trace.Record("after removal"));
    Click(window, button);
    EXPECT_FALSE(destroyed) << "deletion waits until the dispatch has unwound";
    EXPECT_FALSE(ui::EventDispatchScope::IsDispatching());
    EXPECT_TRUE(flag.expired());
    EXPECT_TRUE(trace.lines.empty()) << "nothing more is dispatched to a removed control";
    EXPECT_EQ(list->GetCount(), 0);
  });
}

TEST_F(Events, ComboChoiceSelectsAndBubbles) {
  WithMainWindow([&](TestWindow* window) {
    auto* combo = dynamic_cast<ui::Combo*>(window->FindControl(u"combo"));
    ASSERT_TRUE(combo);
    for (const char16_t* text : {u"安装时间", u"软件大小", u"名称排序"}) {
      auto* row = new ui::ListContainerElement();
      row->SetClass(u"listitem");
      row->SetFixedHeight(30);
      row->SetTextPadding(ui::UiRect(6, 0, 6, 0));
      row->SetText(text);
      combo->Add(row);
    }
    Trace trace;
    window->GetRoot()->AttachBubbledEvent(ui::kEventSelect, [&](ui::EventArgs* args) {
      trace.lines.push_back(ui::U8(args->pSender->GetName()) + ":" + std::to_string(args->wParam));
      return true;
    });
    combo->SelectItem(0);
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_EQ(combo->GetText(), u"安装时间");
    Click(window, combo);
    EXPECT_TRUE(combo->IsDropDownOpen());
    combo->ChooseItem(2);
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetText(), u"名称排序");
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"combo:2"}));
    combo->RemoveAll();
    EXPECT_EQ(combo->GetCount(), 0);
    EXPECT_EQ(combo->GetText(), u"");
  });
}

// Watches the visibility the kit reports, as the browser control does.
class VisibilityProbe : public ui::Control {
 public:
  std::vector<bool> intern;
  int positioned = 0;
  void SetInternVisible(bool visible) override {
    ui::Control::SetInternVisible(visible);
    intern.push_back(IsVisible());
  }
  void SetPos(ui::UiRect rect) override {
    ui::Control::SetPos(rect);
    ++positioned;
  }
};

TEST_F(Events, TabSwitchesReachEveryDescendant) {
  WithMainWindow([&](TestWindow* window) {
    auto* tab = dynamic_cast<ui::TabBox*>(window->FindControl(u"pages"));
    auto* page0 = dynamic_cast<ui::Box*>(window->FindControl(u"page0"));
    auto* probe = new VisibilityProbe();
    page0->Add(probe);
    probe->intern.clear();
    int placed = probe->positioned;
    tab->SelectItem(1);
    EXPECT_EQ(probe->intern, std::vector<bool>{false});
    EXPECT_EQ(probe->positioned, placed) << "hidden controls are not laid out";
    tab->SelectItem(0);
    EXPECT_EQ(probe->intern, (std::vector<bool>{false, true}));
    EXPECT_GT(probe->positioned, placed) << "showing lays out again";
  });
}

TEST_F(Events, WeakEventCallbacksOfDeadTargetsStopTheRest) {
  WithMainWindow([&](TestWindow* window) {
    Trace trace;
    auto target = std::make_unique<nbase::SupportWeakCallback>();
    ui::Control* ok = window->FindControl(u"btn_ok");
    ok->AttachClick(target->ToWeakCallback(trace.Record("weak")));
    ok->AttachClick(trace.Record("next"));
    Click(window, ok);
    EXPECT_EQ(trace.lines.size(), 2u);
    target.reset();
    trace.lines.clear();
    Click(window, ok);
    EXPECT_TRUE(trace.lines.empty());
  });
}

TEST_F(Events, StandardButtonsCloseAndMinimise) {
  uitest::RunOnUi([&] {
    auto* window = new TestWindow(u"test", u"main.xml");
    bool deleted = false;
    window->on_deleted = [&] { deleted = true; };
    HWND hwnd = window->Create(nullptr, u"测试", WS_POPUP | WS_VISIBLE, 0);
    Trace trace;
    window->GetRoot()->AttachBubbledEvent(ui::kEventClick, trace.Record("program"));
    Click(window, window->FindControl(u"minbtn"));
    EXPECT_TRUE(IsIconic(hwnd));
    Click(window, window->FindControl(u"closebtn"));
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"program:41:minbtn", "program:41:closebtn"}));
    EXPECT_TRUE(IsWindow(hwnd)) << "closing is posted";
    ASSERT_TRUE(uitest::Pump([&] { return deleted; }));
    EXPECT_FALSE(IsWindow(hwnd));
  });
}

}  // namespace
