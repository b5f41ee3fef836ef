// The running program on a desktop, with a window manager on its display and
// without one: a second start restores and raises the main window, and the
// modal window open over it stays in front with the keyboard focus.

#include <string>

#include "platform/os/window_calls.h"
#include "tests/support/own_home.h"
#include "tests/e2e/clicks_pointer.h"
#include "tests/e2e/program_run.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/own_window_manager.h"

namespace {

using e2e::ClickAtScreen;
using e2e::ClickMainWindow;
using testsupport::WaitUntil;

class DesktopRun : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    // The world has made the test's display; the manager goes onto it.
    if (GetParam()) {
      manager_ = std::make_unique<testsupport::OwnWindowManager>();
      ASSERT_TRUE(manager_->running()) << "openbox did not start";
    }
  }
  void TearDown() override { manager_.reset(); }

  std::vector<std::string> Environment() const {
    return {"ORLENMARK_ENGINE_TRUSTED_CERTIFICATE=" + server_.data_dir() + "/server.pem",
            "ORLENMARK_ENGINE_TRUSTED_HOSTS=127.0.0.1", "ORLENMARK_CATALOGUE_ORIGINS=" + server_.base_url()};
  }
  // A name of its own per run, so that a later repeat in the same process
  // does not overwrite the picture of a failed one.
  std::string Tag() const {
    static int runs = 0;
    return (GetParam() ? "wm-" : "no-wm-") + std::to_string(++runs);
  }

  e2e::World world_;
  testsupport::CatalogueServer server_{{"--ini", world_.program() + "/Orlenmark.ini"}};
  std::unique_ptr<testsupport::OwnWindowManager> manager_;
};

// The X window that has the keyboard focus.
std::string FocusedXWindow() {
  std::string id = e2e::CommandOutput("xdotool getwindowfocus 2>/dev/null");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

TEST_P(DesktopRun, ASecondStartRaisesTheMainWindowWithItsModalWindowInFrontAndFocused) {
  e2e::ProgramRun run(world_, {}, std::nullopt, Environment());
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  ASSERT_TRUE(e2e::WaitForXWindow("Orlenmark", 1000));
  // 设置 from the main menu: the settings window, modal over the main window.
  ASSERT_TRUE(ClickMainWindow(e2e::kMenuButton));
  auto menu = e2e::WaitForXWindow("MenuWnd");
  ASSERT_TRUE(menu);
  ASSERT_TRUE(ClickAtScreen(menu->x + menu->width / 2, menu->y + 6 + 6 + 18));
  auto settings = e2e::WaitForXWindow("Setting");
  ASSERT_TRUE(settings) << run.Log();
  // What the user sees of the settings window, once it stays the same.
  std::string shown;
  ASSERT_TRUE(WaitUntil([&] {
    std::string now = e2e::PixelsOnScreen(settings->x + 10, settings->y + 10, settings->width - 20, 200);
    bool same = now == shown && !now.empty();
    shown = now;
    return same;
  }));

  e2e::ProgramRun second(world_, {}, std::nullopt, Environment());
  EXPECT_EQ(second.Wait(), 0) << second.Errors();
  // The settings window stays in front and has the focus.
  EXPECT_TRUE(WaitUntil([&] { return FocusedXWindow() == settings->id; }, std::chrono::seconds(15)))
      << "focus on " << FocusedXWindow() << ", settings " << settings->id;
  EXPECT_TRUE(WaitUntil([&] {
    return e2e::PixelsOnScreen(settings->x + 10, settings->y + 10, settings->width - 20, 200) == shown;
  }, std::chrono::seconds(15)));
  e2e::MainWindowOnScreen::Screenshot(testsupport::ProcessFolder("screenshots") + "/second-start-settings-in-front-" +
                                      Tag() + ".png");
  // WM_CLOSE to both.
  PostMessageW(FindWindowW(u"Setting", nullptr), 0x0010, 0, 0);
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 0x0010, 0, 0);
  EXPECT_EQ(run.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

}  // namespace
