// The image carousel with pictures served by the local catalogue server.
#include "cef/peripheral/carousel_pictures.h"
#include "cef/peripheral/peripheral_windows.h"
#include "cef/peripheral/swiper_form.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/control/control.h"
#include "tests/cef/peripheral/windows_test_support.h"

namespace peripheraltest {
namespace {

using Carousel = PeripheralWindowTest;

std::string Shot(const std::string& name) { return TheWorld().server.base_url() + "/carousel/shots/" + name; }

// The image window shows picture `index`, at the size it is shown.
bool Shows(SwiperForm* image, int index, int width, int height) {
  ui::Control* picture = image->FindControl(u"swiper_image");
  return image->CurrentIndex() == index && !image->IsLoading() && picture->IsVisible() &&
         picture->GetFixedWidth() == width && picture->GetFixedHeight() == height &&
         image->GetWindowRect().GetWidth() == width;
}

TEST_F(Carousel, StepsThroughThePicturesWithWrapAround) {
  std::vector<std::string> urls = {Shot("editor_main.png"), Shot("editor_filters.png"), Shot("editor_tray.png")};
  RunWithOwner([&](OwnerWindow* owner) {
    SwiperForm* image = ShowCarousel(owner->GetHWND(), Images(urls), 2);
    ASSERT_NE(image, nullptr);
    ui::WindowImplBase* overlay = Overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(image->GetOwner(), overlay->GetHWND());
    EXPECT_EQ(overlay->GetWindowRect(), owner->GetWindowRect());
    ASSERT_TRUE(PumpUntil([&] { return Shows(image, 2, 450, 300); }));  // 150 x 100 tripled
    // The other two were fetched ahead.
    ASSERT_TRUE(PumpUntil([&] { return !CachedPicturePath(os::Utf8ToUtf16(urls[0])).empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return !CachedPicturePath(os::Utf8ToUtf16(urls[1])).empty(); }));
    Screenshot(overlay->GetHWND(), "carousel_small_picture");

    ClickControl(overlay, u"swiper_right");
    EXPECT_EQ(GetForegroundWindow(), image->GetHWND());  // the picture stays over the overlay
    ASSERT_TRUE(PumpUntil([&] { return Shows(image, 0, 800, 600); }));  // 1600 x 1200 halved
    ui::UiRect shown = image->GetWindowRect(), under = overlay->GetWindowRect();
    EXPECT_EQ(shown.left - under.left, under.right - shown.right);  // centred over the overlay
    Screenshot(overlay->GetHWND(), "carousel_large_picture");
    Screenshot(image->GetHWND(), "carousel_large_picture_alone");

    ClickControl(overlay, u"swiper_left");
    ASSERT_TRUE(PumpUntil([&] { return Shows(image, 2, 450, 300); }));
    ClickControl(overlay, u"swiper_left");
    ASSERT_TRUE(PumpUntil([&] { return Shows(image, 1, 800, 720); }));  // 1000 x 900
    Screenshot(overlay->GetHWND(), "carousel_wide_picture");

    ClickControl(overlay, u"swiper_close");
    ASSERT_TRUE(PumpUntil([&] { return Overlay() == nullptr; }));
    EXPECT_TRUE(nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(SwiperForm::kClassName).empty());
  });
}

TEST_F(Carousel, APictureThatNeverArrivesKeepsTheRingTurningUntilTheViewerCloses) {
  RunWithOwner([&](OwnerWindow* owner) {
    std::string missing = TheWorld().server.base_url() + "/_test/status/404";
    SwiperForm* image = ShowCarousel(owner->GetHWND(), Images({missing}), 0);
    ASSERT_NE(image, nullptr);
    ui::Control* ring = image->FindControl(u"img_loading");
    ASSERT_TRUE(image->IsLoading());
    EXPECT_TRUE(ring->IsVisible());
    EXPECT_FALSE(image->FindControl(u"swiper_image")->IsVisible());
    Screenshot(Overlay()->GetHWND(), "carousel_loading");
    PostMessageW(Overlay()->GetHWND(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Overlay() == nullptr; }));
    EXPECT_TRUE(nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(SwiperForm::kClassName).empty());
  });
}

TEST_F(Carousel, AnIndexOutsideTheListOrNoPicturesOpenNothing) {
  RunWithOwner([&](OwnerWindow* owner) {
    std::string two = Images({Shot("editor_main.png"), Shot("editor_export.png")});
    EXPECT_EQ(ShowCarousel(owner->GetHWND(), two, 2), nullptr);
    EXPECT_EQ(ShowCarousel(owner->GetHWND(), two, -1), nullptr);
    EXPECT_EQ(ShowCarousel(owner->GetHWND(), R"({"src":[]})", 0), nullptr);
    EXPECT_EQ(ShowCarousel(owner->GetHWND(), "no json", 0), nullptr);
    EXPECT_EQ(Overlay(), nullptr);
  });
}

TEST_F(Carousel, ASecondCarouselReplacesTheFirst) {
  RunWithOwner([&](OwnerWindow* owner) {
    ASSERT_NE(ShowCarousel(owner->GetHWND(), Images({Shot("editor_main.png")}), 0), nullptr);
    HWND first = Overlay()->GetHWND();
    SwiperForm* second = ShowCarousel(owner->GetHWND(), Images({Shot("editor_export.png")}), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(SwiperForm::kClassName).size(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return Shows(second, 0, 640, 400); }));
  });
}

}  // namespace
}  // namespace peripheraltest
