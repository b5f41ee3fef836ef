// Browser controls in a kit window on real WebKitGTK, over the local HTTPS
// server: placement, deferred loads, the page policies as a page meets them,
// per-frame load events, going back and the quit wait.
#include <gdk/gdk.h>

#include <filesystem>

#include "browser/cef_manager.h"
#include "platform/os/text.h"
#include "platform/ui/gtk/screenshot.h"
#include "tests/browser/control_fixture.h"
#include "tests/support/own_home.h"

namespace {

using namespace testsupport;

// Runs each test body on the kit's UI thread against a real window with two browser controls.
// Watch links a control's callbacks to the shared Seen record, and the bodies pump the loop until
// that record, the engine's browser count or the GTK state shows what they expect. Counts are
// compared with the baseline taken at set-up, so teardown is complete when the number is back
// there. Where nothing is supposed to happen there is no event to await, so the loop runs for a
// fixed time before the check.
class BrowserControls : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, but TearDown still runs. The baseline is read last,
  // once engine and kit are up, so that tests can compare differences instead of absolute counts.
  void SetUp() override {
    ASSERT_TRUE(StartEngineOnce());
    ASSERT_TRUE(StartKitWithTestSkin());
    baseline = CefManager::GetInstance()->GetBrowserCount();
  }
  void TearDown() override { StopKit(); }

  // Runs a test's body on the kit's UI thread; windows a failed body left
  // open are closed there, so that the next test starts with no browser.
  void RunTest(const std::function<void()>& body) {
    // A failed ASSERT returns from the body's own lambda and no further, so the clean-up after
    // body() runs in that case too.
    RunOnKitUi([&] {
      body();
      // The list also holds windows the body has closed already; IsWindow leaves those out.
      for (HWND hwnd : opened)
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
      // Destroying a window does not bring the browser count down at once, so the loop has to go
      // on running here, before the kit is stopped.
      RunLoopUntil([&] { return CefManager::GetInstance()->GetBrowserCount() == baseline; });
    });
  }

  // Opens the window; the catalogue control loads `url` from InitWindow.
  BrowserWindow* Open(const std::string& url) {
    // Nothing here deletes the window; tests end it through its handle with DestroyWindow.
    auto* window = new BrowserWindow();
    // A copy of the shared pointer goes into the callback, which then needs neither the fixture
    // nor its member to stay alive.
    auto s = seen;
    window->on_init = [s, url](BrowserWindow* w) {
      // Leaving quietly is enough: the null check after ShowWindow reports a missing control as a
      // failure.
      if (!w->control) return;
      // The callbacks are attached before the load is asked for, so that the first load's events
      // are counted too.
      Watch(w->control, s);
      w->control->LoadURL(CefString(url));
    };
    // EXPECT instead of ASSERT, because gtest's fatal assertions need a function that returns
    // void.
    EXPECT_TRUE(window->Create(nullptr, u"浏览器", WS_POPUP, 0, false));
    opened.push_back(window->GetHWND());
    window->ShowWindow(true, false);
    EXPECT_NE(window->control, nullptr);
    EXPECT_NE(window->dev, nullptr);
    return window;
  }
  // The count is the total since the fixture was made, not since the last call: after a first page
  // has ended, a second load is awaited with 2. More ends than asked for also satisfy it, so a
  // test that needs an exact number checks that separately.
  bool WaitForEnds(int count) {
    return RunLoopUntil([&] { return seen->ends >= count; });
  }
  // Waits for the baseline itself, so it suits a test's last open window; browsers of another
  // window still open would keep the count above it.
  void CloseAndWait(BrowserWindow* window) {
    DestroyWindow(window->GetHWND());
    EXPECT_TRUE(RunLoopUntil([&] { return CefManager::GetInstance()->GetBrowserCount() == baseline; }));
  }

  // Shared with the control callbacks, which may hold it longer than the test does.
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  int baseline = 0;
  // Handles instead of pointers: a handle can still be asked about with IsWindow after its window
  // has gone.
  std::vector<HWND> opened;
};

// GTK menus and similar pop-ups live in toplevels of type GTK_WINDOW_POPUP, so a mapped one means
// that a menu is showing.
bool HasMappedPopupWindow() {
  bool found = false;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (gtk_widget_get_mapped(GTK_WIDGET(w)) && gtk_window_get_window_type(w) == GTK_WINDOW_POPUP) found = true;
  }
  // Frees the list alone; the widgets in it belong to GTK.
  g_list_free(all);
  return found;
}

// Counts the kit's own windows as well, so the number means something only when compared with an
// earlier one.
int MappedToplevels() {
  int n = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(l->data))) ++n;
  g_list_free(all);
  return n;
}

// The colour of one pixel of the window as the screen shows it. The window is
// raised first: the display is shared with other tests' windows, and the
// program's own raises itself when a second start hands over.
guint32 PixelAt(GtkWidget* window, int x, int y) {
  gdk_window_raise(gtk_widget_get_window(window));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), x, y, 1, 1);
  // A failed capture reads as black, which is none of the colours the tests wait for, so a polling
  // caller tries again.
  if (!shot) return 0;
  const guchar* p = gdk_pixbuf_read_pixels(shot);
  // Packs the bytes as 0xRRGGBB: red 0x15, green 0x65 and blue 0xc0 give 0x1565c0. The pixel
  // pointer is valid until the unref below, so the value is built first.
  guint32 rgb = (p[0] << 16) | (p[1] << 8) | p[2];
  g_object_unref(shot);
  return rgb;
}

// Follows the view from the deferred load to its place on screen, then through a move, a hide and
// a show. Geometry is checked twice over, in GTK's allocation and in the pixels, since a right
// allocation alone does not prove that the page is drawn there.
TEST_F(BrowserControls, LayoutControlShowsItsPageAtItsPlaceOnceTheBrowserExists) {
  RunTest([&] {
    std::string url = World().Catalogue("/control_page.html");
    BrowserWindow* window = Open(url);
    // Both browsers are made after creation; the load queued in InitWindow
    // runs once the catalogue browser exists.
    EXPECT_EQ(window->control->GetWindowHandle(), nullptr);
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(seen->created, 1);
    EXPECT_EQ(seen->statuses[0], 200);
    EXPECT_EQ(window->control->GetURL().ToString(), url);
    // Two above the baseline: the catalogue and the developer browser. The end of one's load says
    // nothing about the other, hence the wait.
    EXPECT_TRUE(RunLoopUntil([&] { return CefManager::GetInstance()->GetBrowserCount() == baseline + 2; }));

    // The view sits at the control's rectangle in the window's native container.
    ui::UiRect pos = window->control->GetPos();
    EXPECT_EQ(pos.left, 120);
    EXPECT_EQ(pos.top, 60);
    GtkWidget* view = ViewOf(window->control);
    ASSERT_NE(view, nullptr);
    // GTK hands out allocations in its own layout pass, later than the control's layout, so the
    // view is polled instead of read once.
    ASSERT_TRUE(RunLoopUntil([&] {
      GtkAllocation a;
      gtk_widget_get_allocation(view, &a);
      return a.x == pos.left && a.y == pos.top && a.width == pos.GetWidth() && a.height == pos.GetHeight();
    }));
    // The hidden developer browser is shrunk, not unmapped.
    RECT dev_rect{};
    ASSERT_TRUE(browser::NativeViewHost::Get().GetRect(window->dev->GetWindowHandle(), &dev_rect));
    EXPECT_EQ(dev_rect.right - dev_rect.left, 0);
    EXPECT_EQ(dev_rect.bottom - dev_rect.top, 0);
    EXPECT_TRUE(RunLoopUntil([&] { return gtk_widget_get_mapped(ViewOf(window->dev)); }));

    GtkWidget* native = uigtk::GtkWindowOf(window->GetHWND());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(view), uigtk::NativeContainerOf(window->GetHWND()));
    // The page's blue shows inside the control's rectangle, not beside it.
    ASSERT_TRUE(RunLoopUntil([&] { return PixelAt(native, pos.right - 10, pos.bottom - 10) == 0x1565c0; }));
    // Ten pixels left of the control. This comes after the wait for blue inside it, so the page is
    // known to be drawn by now.
    EXPECT_NE(PixelAt(native, pos.left - 10, pos.top + 10), 0x1565c0u);
    // The kit's own drawing beside the page: the title bar's green.
    EXPECT_TRUE(RunLoopUntil([&] { return PixelAt(native, 400, 30) == 0x2e7d32; }));
    EXPECT_TRUE(uigtk::SaveWindowPng(window->GetHWND(), testsupport::ProcessFolder("screenshots") + "/browser_control.png"));

    // A new layout moves and sizes the view with the control.
    window->control->SetPos(ui::UiRect(200, 100, 600, 400));
    // UiRect takes left, top, right and bottom: 200, 100, 600, 400 means a view 600 - 200 = 400
    // wide and 400 - 100 = 300 high.
    EXPECT_TRUE(RunLoopUntil([&] {
      GtkAllocation a;
      gtk_widget_get_allocation(view, &a);
      return a.x == 200 && a.y == 100 && a.width == 400 && a.height == 300;
    }));
    // Hidden: shrunk in place; shown and laid out again: its size is back.
    window->control->SetVisible(false);
    // The host's rectangle is read without running the loop in between, so the test expects
    // SetVisible and SetPos to update it within the call.
    RECT r{};
    browser::NativeViewHost::Get().GetRect(window->control->GetWindowHandle(), &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.right - r.left, 0);
    window->control->SetVisible(true);
    window->control->SetPos(ui::UiRect(200, 100, 600, 400));
    browser::NativeViewHost::Get().GetRect(window->control->GetWindowHandle(), &r);
    EXPECT_EQ(r.right - r.left, 400);

    CloseAndWait(window);
  });
}

// Tries one page policy after another on a single page, with the window count, browser count and
// address noted beforehand. Any of them changing would show that something opened or navigated
// after all.
TEST_F(BrowserControls, PageMeetsNoPopupNoDialogNoMenuNoSelectionNoDragNoDownload) {
  RunTest([&] {
    std::string url = World().Catalogue("/control_page.html");
    BrowserWindow* window = Open(url);
    ASSERT_TRUE(WaitForEnds(1));
    ui::CefControlBase* c = window->control;
    // Taken after the page has loaded and before the first attempt, as the reference for the
    // checks below.
    int windows = MappedToplevels();
    int browsers = CefManager::GetInstance()->GetBrowserCount();

    // Pop-ups: window.open gives null, a target=_blank link loads nothing.
    EXPECT_EQ(Evaluate(c, "String(window.open('/control_two.html'))"), "null");
    // click() itself yields undefined; the trailing string gives Evaluate a definite result to
    // compare.
    EXPECT_EQ(Evaluate(c, "document.getElementById('popup').click(); 'clicked'"), "clicked");
    // A pop-up could come late, so the loop gets time to show one before the counts are compared.
    RunLoopFor(800);
    EXPECT_EQ(MappedToplevels(), windows);
    EXPECT_EQ(CefManager::GetInstance()->GetBrowserCount(), browsers);
    EXPECT_EQ(c->GetURL().ToString(), url);
    EXPECT_EQ(seen->ends, 1);

    // Script dialogs return at once and show nothing.
    EXPECT_EQ(Evaluate(c, "alert('a'); [confirm('b'), prompt('c', 'd')].join(',')"), "false,");
    EXPECT_EQ(Evaluate(c, "String(prompt('c', 'd'))"), "null");
    EXPECT_EQ(MappedToplevels(), windows);

    // The page script ran: the page's own context menu, selection and drags
    // are cancelled, and nothing is selectable by style.
    EXPECT_EQ(Evaluate(c, "String(document.dispatchEvent(new MouseEvent('contextmenu', {cancelable: true})))"),
              "false");
    // dispatchEvent returns false when a listener has called preventDefault on a cancelable event.
    // The event bubbles, so a listener higher up than the image meets it too.
    EXPECT_EQ(Evaluate(c,
                       "String(document.getElementById('picture').dispatchEvent("
                       "new DragEvent('dragstart', {bubbles: true, cancelable: true})))"),
              "false");
    EXPECT_EQ(Evaluate(c,
                       "String(document.getElementById('words').dispatchEvent("
                       "new Event('selectstart', {bubbles: true, cancelable: true})))"),
              "false");
    EXPECT_EQ(Evaluate(c, "getComputedStyle(document.getElementById('words')).webkitUserSelect"), "none");

    // Real pointer input: a double click on a word selects nothing, and a
    // right click on text or on the image opens no menu.
    GtkWidget* view = ViewOf(c);
    GdkWindow* target = gtk_widget_get_window(view);
    // Page coordinates are the view's; its GDK window may be its parent's.
    GtkAllocation at;
    gtk_widget_get_allocation(view, &at);
    // A widget without its own GDK window draws in its parent's, where its origin is the
    // allocation: page point 10,10 in a view at 120,60 is 130,70 there. With its own window the
    // offset is 0.
    int dx = gtk_widget_get_has_window(view) ? 0 : at.x, dy = gtk_widget_get_has_window(view) ? 0 : at.y;
    // Press and release together make one click; two calls in a row on the same point make the
    // double click.
    auto click = [&](int px, int py, guint button) {
      int x = px + dx, y = py + dy;
      gdk_test_simulate_button(target, x, y, button, static_cast<GdkModifierType>(0), GDK_BUTTON_PRESS);
      gdk_test_simulate_button(target, x, y, button, static_cast<GdkModifierType>(0), GDK_BUTTON_RELEASE);
    };
    // Forty pixels in and at half height, to land on the text itself. The script rounds both
    // numbers, so that they can be read back as integers.
    std::string words_at = Evaluate(c,
                                    "(function(){var r=document.getElementById('words').getBoundingClientRect();"
                                    "return Math.round(r.left+40)+','+Math.round(r.top+r.height/2);})()");
    // Splits at the comma: "48,130" gives x 48 and y 130.
    int x = std::stoi(words_at.substr(0, words_at.find(','))), y = std::stoi(words_at.substr(words_at.find(',') + 1));
    click(x, y, 1);
    click(x, y, 1);
    RunLoopFor(300);
    EXPECT_EQ(Evaluate(c, "window.getSelection().toString()"), "");
    click(x, y, 3);
    std::string pic_at = Evaluate(c,
                                  "(function(){var r=document.getElementById('picture').getBoundingClientRect();"
                                  "return Math.round(r.left+5)+','+Math.round(r.top+5);})()");
    click(std::stoi(pic_at.substr(0, pic_at.find(','))), std::stoi(pic_at.substr(pic_at.find(',') + 1)), 3);
    RunLoopFor(500);
    EXPECT_FALSE(HasMappedPopupWindow());

    // A download link: nobody continues it, so nothing is written.
    std::filesystem::path downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)
                                          ? g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)
                                          : std::string(g_get_home_dir()) + "/Downloads";
    // A file left by an earlier run would make the later existence check fail. Removing a file
    // that is not there is no error.
    std::filesystem::remove(downloads / "control_download.bin");
    auto s = seen;
    // Records the suggested name and lets the engine's callback go without calling Continue on it.
    c->SetBeforeDownloadCallback([s](CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString& name,
                                     CefRefPtr<CefBeforeDownloadCallback>) {
      s->downloads.push_back(name.ToString());
    });
    Evaluate(c, "document.getElementById('download').click(); 'ok'");
    // Shows that the click did start a download; without this, a missing file could just as well
    // mean that the link did nothing.
    ASSERT_TRUE(RunLoopUntil([&] { return !seen->downloads.empty(); }));
    EXPECT_EQ(seen->downloads[0], "control_download.bin");
    RunLoopFor(800);
    EXPECT_FALSE(std::filesystem::exists(downloads / "control_download.bin"));
    EXPECT_EQ(c->GetURL().ToString(), url);

    CloseAndWait(window);
  });
}

TEST_F(BrowserControls, EveryFrameReportsItsLoadAndGetsThePageScript) {
  RunTest([&] {
    BrowserWindow* window = Open(World().Catalogue("/control_frames.html"));
    // The main frame and both iframes, each once.
    ASSERT_TRUE(WaitForEnds(3));
    // WaitForEnds is content with three or more, so a surplus event gets time to arrive before the
    // exact counts are checked.
    RunLoopFor(500);
    EXPECT_EQ(seen->starts, 3);
    EXPECT_EQ(seen->ends, 3);
    ui::CefControlBase* c = window->control;
    // contentDocument is readable because the frames share the page's origin; for another origin
    // it would be null. Two styled frames give "none,none".
    std::string styles =
        "['inline','child'].map(function(id){var d=document.getElementById(id).contentDocument;"
        "return getComputedStyle(d.body).webkitUserSelect;}).join(',')";
    // Polled, because a frame's style may follow its load event. The Evaluate after << runs only
    // when the expectation fails.
    EXPECT_TRUE(RunLoopUntil([&] { return Evaluate(c, styles) == "none,none"; })) << Evaluate(c, styles);
    EXPECT_EQ(Evaluate(c, "getComputedStyle(document.body).webkitUserSelect"), "none");
    CloseAndWait(window);
  });
}

// Going back counts as a load of its own, so the return to the first page is the third end after
// the two LoadURL calls.
TEST_F(BrowserControls, GoingBackReturnsToTheFirstPage) {
  RunTest([&] {
    std::string first = World().Catalogue("/control_page.html"), second = World().Catalogue("/control_two.html");
    BrowserWindow* window = Open(first);
    ASSERT_TRUE(WaitForEnds(1));
    window->control->LoadURL(CefString(second));
    ASSERT_TRUE(WaitForEnds(2));
    EXPECT_EQ(window->control->GetURL().ToString(), second);
    CefRefPtr<CefBrowser> browser = window->control->GetBrowserHandler()->GetBrowser();
    // GoBack has something to return to only once the second load is in the history, hence the
    // wait for two ends before this.
    ASSERT_TRUE(browser->CanGoBack());
    browser->GoBack();
    ASSERT_TRUE(WaitForEnds(3));
    EXPECT_EQ(window->control->GetURL().ToString(), first);
    EXPECT_EQ(window->control->GetMainURL().ToString(), first);
    CloseAndWait(window);
  });
}

// Tells a move within the page from a move to another page: the first updates GetMainURL silently,
// the second calls the main-URL callback once.
TEST_F(BrowserControls, FragmentChangesUpdateTheMainUrlWithoutAMainUrlChange) {
  RunTest([&] {
    std::string first = World().Catalogue("/control_page.html"), second = World().Catalogue("/control_two.html");
    BrowserWindow* window = Open(first);
    ASSERT_TRUE(WaitForEnds(1));
    ui::CefControlBase* c = window->control;
    std::vector<std::pair<std::string, std::string>> changes;
    std::vector<std::u16string> urls;
    // Set after the first load, so the list starts empty and the opening page is not in it.
    c->SetMainUrlChangeCallback([&](const CefString& from, const CefString& to) {
      changes.emplace_back(from.ToString(), to.ToString());
    });
    c->SetUrlChangeCallback([&](const std::u16string& url) { urls.push_back(url); });
    Evaluate(c, "location.hash = 'part'; 'ok'");
    // Setting the hash loads no document, so the wait is on the address and not on a load end.
    ASSERT_TRUE(RunLoopUntil([&] { return c->GetMainURL().ToString() == first + "#part"; }));
    EXPECT_TRUE(changes.empty());
    c->LoadURL(CefString(second));
    ASSERT_TRUE(WaitForEnds(2));
    ASSERT_EQ(changes.size(), 1u);
    // The old address includes the fragment, which shows that the silent update was kept as the
    // starting point of the next change.
    EXPECT_EQ(changes[0].first, first + "#part");
    EXPECT_EQ(changes[0].second, second);
    // Looks at the last entry alone, leaving open how many addresses were reported before it.
    EXPECT_EQ(urls.back(), os::Utf8ToUtf16(second));
    CloseAndWait(window);
  });
}

// Covers the times and order in which a native can be registered: refused before the browser
// exists, accepted once it does, and refused again for a name already taken.
TEST_F(BrowserControls, NativesRegisteredAtCreationAnswerThePage) {
  RunTest([&] {
    std::vector<std::string> reports;
    std::vector<bool> registered;
    auto* window = new BrowserWindow();
    window->on_init = [&](BrowserWindow* w) {
      Watch(w->control, seen);
      ui::CefControlBase* c = w->control;
      // Without a browser nothing can be registered.
      registered.push_back(c->RegisterCppFunction(u"GetInterfaceVer", [](const std::string&, CppReplyCallback r) {
        r(true, "{}");
      }));
      // The control pointer is captured by value because w and c are gone when this runs, after
      // on_init has returned. The other captures belong to the test body or the fixture.
      c->SetAfterCreatedCallback([&, c](CefRefPtr<CefBrowser>) {
        ++seen->created;
        registered.push_back(c->RegisterCppFunction(u"GetInterfaceVer", [](const std::string&, CppReplyCallback r) {
          r(true, "{\"ver\":8}");
        }));
        // Answers version 0 so that the reply the page receives tells which of the two
        // registrations is in force.
        registered.push_back(c->RegisterCppFunction(u"GetInterfaceVer", [](const std::string&, CppReplyCallback r) {
          r(true, "{\"ver\":0}");
        }));
        registered.push_back(c->RegisterCppFunction(u"Report", [&](const std::string& p, CppReplyCallback r) {
          reports.push_back(p);
          r(true, "{}");
        }));
      });
      c->LoadURL(CefString(World().Catalogue("/ver.html")));
    };
    ASSERT_TRUE(window->Create(nullptr, u"浏览器", WS_POPUP, 0, false));
    opened.push_back(window->GetHWND());
    window->ShowWindow(true, false);
    ASSERT_TRUE(RunLoopUntil([&] { return !reports.empty(); }));
    // In call order: too early, first GetInterfaceVer, its duplicate, then Report.
    EXPECT_EQ(registered, (std::vector<bool>{false, true, false, true}));
    auto ver = ParseReport(reports[0]);
    EXPECT_EQ(ver->GetString("type").ToString(), "string");
    // Version 8 comes from the first registration, so the refused duplicate did not replace it.
    // The page gets the reply as JSON text, not as a parsed object.
    EXPECT_EQ(ver->GetString("value").ToString(), "{\"ver\":8}");
    CloseAndWait(window);
  });
}

TEST_F(BrowserControls, PageClosingItselfClosesItsKitWindow) {
  RunTest([&] {
    BrowserWindow* window = Open(World().Catalogue("/control_two.html"));
    ASSERT_TRUE(WaitForEnds(1));
    // Kept beforehand, because the window closes during the wait and should not be asked for its
    // handle then.
    HWND hwnd = window->GetHWND();
    Evaluate(window->control, "window.close(); 'closing'");
    EXPECT_TRUE(RunLoopUntil([&] { return !IsWindow(hwnd); }));
    EXPECT_TRUE(RunLoopUntil([&] { return CefManager::GetInstance()->GetBrowserCount() == baseline; }));
  });
}

TEST_F(BrowserControls, KeysTypedInAPageFieldReachThePageNotTheKitWindow) {
  RunTest([&] {
    BrowserWindow* window = Open(World().Catalogue("/control_page.html"));
    ASSERT_TRUE(WaitForEnds(1));
    ui::CefControlBase* c = window->control;
    GtkWidget* native = uigtk::GtkWindowOf(window->GetHWND());
    // Real key presses from the X server, to the window that has the focus.
    // The display is shared with other tests' windows, which may take the
    // focus away while keys are typed: then the field is emptied and the
    // keys typed again.
    std::string typed;
    // At most five rounds. A round cut short may leave "a" in the field, so each one starts by
    // emptying it.
    for (int attempt = 0; attempt < 5 && typed != "ab"; ++attempt) {
      // Activation, widget focus and the page's own focused field must all hold in the same pass.
      // The script runs last, so the field is cleared just before typing and not while another
      // window has the focus.
      ASSERT_TRUE(RunLoopUntil([&] {
        if (!gtk_window_is_active(GTK_WINDOW(native))) gtk_window_present(GTK_WINDOW(native));
        if (!gtk_widget_is_focus(ViewOf(c))) window->control->SetFocus();
        return gtk_window_is_active(GTK_WINDOW(native)) && gtk_widget_is_focus(ViewOf(c)) &&
               Evaluate(c,
                        "var f = document.getElementById('field'); f.value = ''; f.focus();"
                        " document.activeElement.id") == "field";
      }));
      // xdotool has to be on the PATH; it sends the keys to whichever window has the X focus, 20
      // milliseconds apart.
      const char* argv[] = {"xdotool", "type", "--delay", "20", "ab", nullptr};
      // Starts as a failure value, so that a zero can only come from the program's own exit.
      gint status = -1;
      ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                               nullptr, nullptr, &status, nullptr));
      EXPECT_EQ(status, 0);
      // Ends early when the window loses its activation, since the remaining keys would not
      // arrive; the outer loop then tries again.
      RunLoopUntil([&] {
        typed = Evaluate(c, "document.getElementById('field').value");
        return typed == "ab" || !gtk_window_is_active(GTK_WINDOW(native));
      });
    }
    EXPECT_EQ(typed, "ab");
    EXPECT_EQ(window->keys, 0);
    CloseAndWait(window);
  });
}

// Recognises the tools window by its exact title. A toplevel may have no title at all, and a null
// must not reach std::string.
int DevToolsWindows() {
  int n = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title && std::string(title) == "cef_devtools" && gtk_widget_get_mapped(GTK_WIDGET(l->data))) ++n;
  }
  g_list_free(all);
  return n;
}

// Both requests come from on_init, before there is a browser to show tools for. They are expected
// to be accepted, kept, and merged into one window and one state report.
TEST_F(BrowserControls, DeveloperToolsAskedTwiceBeforeTheBrowserExistsOpenOneWindow) {
  RunTest([&] {
    std::vector<bool> states;
    auto* window = new BrowserWindow();
    window->on_init = [&](BrowserWindow* w) {
      Watch(w->control, seen);
      w->control->SetDevToolsStateCallback([&](bool shown) { states.push_back(shown); });
      EXPECT_TRUE(w->control->ShowDevTools());
      EXPECT_TRUE(w->control->ShowDevTools());
      w->control->LoadURL(CefString(World().Catalogue("/control_two.html")));
    };
    ASSERT_TRUE(window->Create(nullptr, u"浏览器", WS_POPUP, 0, false));
    opened.push_back(window->GetHWND());
    window->ShowWindow(true, false);
    ASSERT_TRUE(WaitForEnds(1));
    // The tools window's browser counts with the two controls' browsers.
    ASSERT_TRUE(RunLoopUntil([&] { return CefManager::GetInstance()->GetBrowserCount() == baseline + 3; }));
    ASSERT_TRUE(RunLoopUntil([&] { return DevToolsWindows() == 1; }));
    EXPECT_TRUE(window->control->IsDevToolsShown());
    EXPECT_EQ(states, (std::vector<bool>{true}));
    window->control->CloseDevTools();
    // The flag and the callback change within CloseDevTools itself, while the tools' browser goes
    // later, which is why the count below is waited for.
    EXPECT_FALSE(window->control->IsDevToolsShown());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_TRUE(RunLoopUntil([&] { return CefManager::GetInstance()->GetBrowserCount() == baseline + 2; }));
    EXPECT_EQ(DevToolsWindows(), 0);
    // Closing again with the tools closed does nothing.
    window->control->CloseDevTools();
    EXPECT_EQ(states.size(), 2u);
    CloseAndWait(window);
  });
}

// The quit is requested while two browsers still live, and the handler has to run once, after both
// have gone.
TEST_F(BrowserControls, ClosingTheWindowWithBothBrowsersEndsTheQuitWaitOnce) {
  RunTest([&] {
    BrowserWindow* window = Open(World().Catalogue("/control_page.html"));
    ASSERT_TRUE(WaitForEnds(1));
    ASSERT_TRUE(RunLoopUntil([&] { return CefManager::GetInstance()->GetBrowserCount() == baseline + 2; }));
    int quits = 0;
    // The handler holds a reference to the local counter, so it is taken off again before the body
    // returns.
    browser::SetUiQuitHandler([&](int code) {
      EXPECT_EQ(code, 0);
      ++quits;
    });
    CefManager::GetInstance()->PostQuitMessage(0);
    DestroyWindow(window->GetHWND());
    EXPECT_TRUE(RunLoopUntil([&] { return quits == 1; }));
    // The count is back already when the handler has run, which shows that the quit waited for the
    // browsers.
    EXPECT_EQ(CefManager::GetInstance()->GetBrowserCount(), baseline);
    // Gives a second quit time to arrive; the wait above would have ended at the first.
    RunLoopFor(1200);
    EXPECT_EQ(quits, 1);
    browser::SetUiQuitHandler(nullptr);
  });
}

}  // namespace
