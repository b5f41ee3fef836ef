// The image carousel as a user meets it on the screen while a picture is on
// its way: the pointer on the overlay's close button and arrows, Escape on
// the keyboard, and a picture that does not come within its transfer's
// bound. Run on a bare display and under a window manager.
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cef/peripheral/peripheral_windows.h"
#include "cef/peripheral/swiper_form.h"
#include "platform/os/settings.h"
#include "platform/ui/control/control.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "tests/support/own_home.h"
#include "tests/cef/peripheral/windows_test_support.h"
#include "tests/e2e/screen.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/support/own_desktop.h"

namespace peripheraltest {
namespace {

// A picture that trickles in far slower than any test waits.
std::string SlowPicture(int n) {
  return TheWorld().server.base_url() + "/_test/drip?size=900000&chunk=1&ms=1000&n=" + std::to_string(n);
}

class CarouselOnScreen : public PeripheralWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseOwnDesktop()) << "no desktop " << testsupport::WantedWindowManager();
    PeripheralWindowTest::SetUp();
  }
  void TearDown() override {
    os::OverrideSetting("picture_timeout_s", std::nullopt);
    PeripheralWindowTest::TearDown();
  }

  // A press where the user sees the overlay's control.
  static void ClickOn(ui::Window* overlay, const char16_t* name) {
    auto [x, y] = gtktest::ScreenCenter(overlay, overlay->FindControl(name));
    gtktest::Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  }
  // The overlay's close button as the screen shows it (its white cross),
  // once both carousel windows are on the screen and drawn.
  static bool CloseButtonSeen(ui::Window* overlay, ui::Window* image) {
    auto mapped = [](ui::Window* window) {
      GtkWidget* widget = uigtk::GtkWindowOf(window->GetHWND());
      return widget && gtk_widget_get_mapped(widget);
    };
    if (!PumpUntil([&] { return mapped(overlay) && mapped(image); })) return false;
    gtktest::Settle(300);
    auto [x, y] = gtktest::ScreenCenter(overlay, overlay->FindControl(u"swiper_close"));
    return e2e::CountColourOnScreen(x - 20, y - 20, 40, 40, e2e::Rgb{255, 255, 255}, 40) > 20;
  }
  // The whole screen as the user sees it, kept for a look.
  static void Shot(const std::string& name) {
    std::system(("import -window root " + testsupport::ProcessFolder("screenshots") + "/" + testsupport::DesktopName() +
                 "-" + name + ".png")
                    .c_str());
  }
};

TEST_F(CarouselOnScreen, WhileAPictureLoadsTheArrowsTurnAndEscapeCloses) {
  RunWithOwner([&](OwnerWindow* owner) {
    SwiperForm* image = ShowCarousel(owner->GetHWND(), Images({SlowPicture(1), SlowPicture(2)}), 0);
    ASSERT_NE(image, nullptr);
    ui::WindowImplBase* overlay = Overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(image->IsLoading());
    ASSERT_TRUE(CloseButtonSeen(overlay, image)) << "the close button is not to be seen";
    // The loading view leaves the overlay's buttons to the pointer.
    for (const char16_t* name : {u"swiper_close", u"swiper_left", u"swiper_right"}) {
      auto [x, y] = gtktest::ScreenCenter(overlay, overlay->FindControl(name));
      EXPECT_FALSE(image->GetWindowRect().IsPointIn(ui::CPoint(x, y))) << "the loading view covers a button";
    }
    Shot("carousel-loading");
    ClickOn(overlay, u"swiper_right");
    ASSERT_TRUE(PumpUntil([&] { return image->CurrentIndex() == 1; })) << "the arrow did not turn";
    EXPECT_TRUE(image->IsLoading());
    ClickOn(overlay, u"swiper_left");
    ASSERT_TRUE(PumpUntil([&] { return image->CurrentIndex() == 0; })) << "the arrow did not turn back";
    gtktest::Xdotool({"key", "Escape"});
    EXPECT_TRUE(PumpUntil([&] { return Overlay() == nullptr; })) << "Escape did not close the carousel";
    EXPECT_TRUE(nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(SwiperForm::kClassName).empty());
  });
}

TEST_F(CarouselOnScreen, TheCloseButtonClosesWhileAPictureLoads) {
  RunWithOwner([&](OwnerWindow* owner) {
    SwiperForm* image = ShowCarousel(owner->GetHWND(), Images({SlowPicture(3)}), 0);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->IsLoading());
    ASSERT_TRUE(CloseButtonSeen(Overlay(), image)) << "the close button is not to be seen";
    ClickOn(Overlay(), u"swiper_close");
    EXPECT_TRUE(PumpUntil([&] { return Overlay() == nullptr; })) << "the close button did not close the carousel";
  });
}

TEST_F(CarouselOnScreen, APictureThatDoesNotComeInTimeEndsTheLoadingView) {
  os::OverrideSetting("picture_timeout_s", std::string("2"));
  RunWithOwner([&](OwnerWindow* owner) {
    SwiperForm* image = ShowCarousel(owner->GetHWND(), Images({SlowPicture(4)}), 0);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->IsLoading());
    ui::Control* ring = image->FindControl(u"img_loading");
    ASSERT_TRUE(PumpUntil([&] { return !image->IsLoading() && !ring->IsVisible(); }))
        << "the ring still turns after the picture's bound";
    ASSERT_TRUE(CloseButtonSeen(Overlay(), image)) << "the close button is not to be seen";
    Shot("carousel-overdue");
    ClickOn(Overlay(), u"swiper_close");
    EXPECT_TRUE(PumpUntil([&] { return Overlay() == nullptr; }));
  });
}

}  // namespace
}  // namespace peripheraltest
