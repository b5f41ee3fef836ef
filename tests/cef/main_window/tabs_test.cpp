// The main window's start page, tabs and navigation on the demo site.
#include <gtest/gtest.h>

#include "tests/cef/main_window/main_window_fixture.h"

using testsupport::CountVisits;
using testsupport::MainWindow;
using testsupport::MainWorld;
using testsupport::PageVisits;
using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::RunMainWindowTest;

namespace {

std::u16string Page(const std::string& path) { return MainWorld().Page(path); }

}  // namespace

TEST(MainWindowStart, StartPageFollowsTheStartArgumentsAndCarriesTheChannelCookie) {
  struct Case {
    std::u16string start_text;
    std::string path;
    std::string query;
  } cases[] = {
      {u"", "/quellora/", ""},
      {u"-download=1003", "/quellora/1003.html", ""},
      {u"-page=popad -download=1003", "/quellora/1003.html", "ad"},
      // Not a soft id: the plain start page.
      {u"-download=12ab", "/quellora/", ""},
  };
  RunMainWindowTest([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(os::Utf16ToUtf8(c.start_text));
      size_t before = PageVisits().size();
      MainWindow window(c.start_text);
      std::u16string url = Page(c.path) + (c.query.empty() ? u"" : u"?" + os::Utf8ToUtf16(c.query));
      ASSERT_TRUE(window.WaitForPage(url)) << os::Utf16ToUtf8(window.Url());
      std::vector<testsupport::PageVisit> visits = PageVisits();
      ASSERT_GT(visits.size(), before);
      // The first request of the window is the start page, with the cookie.
      EXPECT_EQ(visits[before].path, c.path);
      EXPECT_EQ(visits[before].query, c.query);
      EXPECT_NE(visits[before].cookie.find("my_cookie_channel=Orlenmark"), std::string::npos) << visits[before].cookie;
    }
  });
}

TEST(MainWindowTabs, TabClickLoadsItsPageOnceAndHighlightsIt) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(Page("/quellora/")));
    EXPECT_TRUE(window.IsSelected(u"opt_recommend"));
    EXPECT_EQ(window->current_tab(), kTabRecommend);

    size_t before = PageVisits().size();
    window.Click(u"opt_game");
    ASSERT_TRUE(window.WaitForPage(Page("/quelloragame/")));
    EXPECT_EQ(window->current_tab(), kTabGame);
    EXPECT_TRUE(window.IsSelected(u"opt_game"));
    EXPECT_FALSE(window.IsSelected(u"opt_recommend"));
    // Nothing more arrives for it later.
    RunLoopFor(1500);
    EXPECT_EQ(CountVisits(PageVisits(), "/quelloragame/", before), 1u);

    // The pane tabs show their pane in place of the browser.
    window.Click(u"opt_clean");
    EXPECT_EQ(window.MainTabPage(), 1);
    EXPECT_EQ(window->current_tab(), kTabClean);
    EXPECT_FALSE(window->FindControl(u"main_head_box")->IsVisible());
    window.Click(u"opt_uninstall");
    EXPECT_EQ(window.MainTabPage(), 2);
    EXPECT_EQ(window->current_tab(), kTabUninstall);
    EXPECT_TRUE(window->FindControl(u"main_uninstall_head_box")->IsVisible());
    window.Click(u"opt_all");
    ASSERT_TRUE(window.WaitForPage(Page("/quellora/cate24981.html")));
    EXPECT_EQ(window.MainTabPage(), 0);
    EXPECT_TRUE(window->FindControl(u"main_head_box")->IsVisible());
  });
}

TEST(MainWindowTabs, BackAfterTwoTabSwitchesHighlightsTheTabOfThePageShownAgain) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(Page("/quellora/")));
    EXPECT_FALSE(window->FindControl(u"btn_back")->IsEnabled());
    window.Click(u"opt_game");
    ASSERT_TRUE(window.WaitForPage(Page("/quelloragame/")));
    window.Click(u"opt_office");
    ASSERT_TRUE(window.WaitForPage(Page("/quelloraoffice/")));
    EXPECT_TRUE(window->FindControl(u"btn_back")->IsEnabled());

    window.Click(u"btn_back");
    ASSERT_TRUE(window.WaitForPage(Page("/quelloragame/")));
    EXPECT_EQ(window->current_tab(), kTabGame);
    EXPECT_TRUE(window.IsSelected(u"opt_game"));
    window.Click(u"btn_back");
    ASSERT_TRUE(window.WaitForPage(Page("/quellora/")));
    EXPECT_EQ(window->current_tab(), kTabRecommend);
    EXPECT_TRUE(window.IsSelected(u"opt_recommend"));
    EXPECT_EQ(window->history_size(), 0u);
    EXPECT_FALSE(window->FindControl(u"btn_back")->IsEnabled());
  });
}

TEST(MainWindowTabs, StartPageValueIsAppliedOnceAfterTheFirstLoad) {
  RunMainWindowTest([&] {
    {
      MainWindow window(u"-page=uninstall");
      ASSERT_TRUE(RunLoopUntil([&] { return window->current_tab() == kTabUninstall; }));
      EXPECT_EQ(window.MainTabPage(), 2);
      EXPECT_TRUE(window.IsSelected(u"opt_uninstall"));
      EXPECT_TRUE(window->start_page().empty());
    }
    {
      MainWindow window(u"-page=update");
      ASSERT_TRUE(window.WaitForPage(Page("/quellora/upgrade.html?autoupdate=1")));
      EXPECT_EQ(window->current_tab(), kTabUpdate);
      EXPECT_TRUE(window.IsSelected(u"opt_update"));
      EXPECT_TRUE(window->start_page().empty());
      // Later the update tab opens without the automatic update.
      window.Click(u"opt_game");
      ASSERT_TRUE(window.WaitForPage(Page("/quelloragame/")));
      window.Click(u"opt_update");
      ASSERT_TRUE(window.WaitForPage(Page("/quellora/upgrade.html")));
    }
    {
      MainWindow window(u"-page=lbrclean_desk");
      ASSERT_TRUE(RunLoopUntil([&] { return window->current_tab() == kTabClean; }));
      EXPECT_EQ(window.MainTabPage(), 1);
      EXPECT_TRUE(window.IsSelected(u"opt_clean"));
      EXPECT_TRUE(window->start_page().empty());
      EXPECT_TRUE(window->clean_from_desk());
      // A later load is not hidden by the clean pane.
      window.Click(u"opt_office");
      ASSERT_TRUE(window.WaitForPage(Page("/quelloraoffice/")));
      EXPECT_EQ(window.MainTabPage(), 0);
      // The browser comes back at the load end, which the engine reports after the view's own.
      EXPECT_TRUE(RunLoopUntil([&] { return window->browser_control()->IsVisible(); }));
      EXPECT_FALSE(window->clean_from_desk());
    }
    {
      MainWindow window(u"-page=popad -download=1002");
      ASSERT_TRUE(window.WaitForPage(Page("/quellora/1002.html?ad")));
      ASSERT_TRUE(RunLoopUntil([&] { return window->start_page().empty(); }));
      EXPECT_EQ(window->current_tab(), kTabRecommend);
      window.Click(u"opt_update");
      ASSERT_TRUE(window.WaitForPage(Page("/quellora/upgrade.html")));
    }
  });
}

TEST(MainWindowTabs, HomePageIsAskedToRefreshAfterItsLoad) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(Page("/quellora/")));
    EXPECT_TRUE(RunLoopUntil([&] { return window.Evaluate("String(Site.refreshCount)") != "0"; }));
    // Another page is not asked.
    window.Click(u"opt_game");
    ASSERT_TRUE(window.WaitForPage(Page("/quelloragame/")));
    RunLoopFor(1000);
    EXPECT_EQ(window.Evaluate("String(Site.refreshCount)"), "0");
  });
}
