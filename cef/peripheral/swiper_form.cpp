#include "cef/peripheral/swiper_form.h"

#include <json/json.h>

#include "cef/peripheral/carousel_pictures.h"
#include "cef/peripheral/peripheral_messages.h"
#include "cef/peripheral/picture_fit.h"
#include "foundation/jsoncppRead.h"
#include "foundation/transferRules.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/progress.h"

namespace {

// Pictures of a list this long or shorter are fetched ahead.
constexpr int kPrefetchLimit = 6;
// While a picture loads, the image window is only as large as its ring and
// line (at 96 dpi), so that the overlay's close button and arrows stay free.
constexpr int kLoadingWidth = 200;
constexpr int kLoadingHeight = 160;
// Fires once the current picture's transfer has had all the time it may take.
constexpr UINT_PTR kPictureOverdueTimer = 1;

bool ReadSources(const std::string& images, Json::Value& sources) {
  Json::Value root;
  if (images.empty() || !ReadJsoncpp(images, root) || !root.isObject()) return false;
  sources = root["src"];
  return sources.isArray() || sources.isObject();
}

}  // namespace

int CarouselImageCount(const std::string& images) {
  Json::Value sources;
  if (!ReadSources(images, sources)) return -1;
  return static_cast<int>(sources.size());
}

SwiperForm::SwiperForm(std::string images, int index)
    : overlay_(images.empty() && index == 0), images_(std::move(images)), current_(index) {}

SwiperForm::~SwiperForm() { loading_thread_.Stop(); }

std::u16string SwiperForm::GetSkinFile() { return overlay_ ? u"swiper_parent.xml" : u"swiper.xml"; }

void SwiperForm::InitWindow() {
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClicked(args); }));
  if (overlay_) return;
  image_ = FindControl(u"swiper_image");
  loading_box_ = dynamic_cast<ui::Box*>(FindControl(u"loading"));
  loading_ring_ = dynamic_cast<ui::CircleProgress*>(FindControl(u"img_loading"));
  ShowCurrent();
}

LRESULT SwiperForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == UM_ICON_READY && !overlay_) {
    // A prefetched picture may be ready before the current one: show only
    // the picture this window is waiting for.
    std::u16string file = CachedPicturePath(GetCurrentImageUrl());
    if (!file.empty()) {
      ShowLoading(false);
      ShowImage(file);
    }
  } else if (message == UM_SWIPER_TURN && !overlay_) {
    Turn(wparam);
  } else if (message == UM_SWIPER_LOADING_TICK && loading_ring_) {
    loading_ring_->SetValue(static_cast<double>(wparam));
    loading_ring_->Invalidate();
  } else if (message == WM_TIMER && wparam == kPictureOverdueTimer && !overlay_) {
    GiveUpWaiting();
  } else if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
    // Escape closes the carousel from either of its windows, in any state.
    PostMessageW(overlay_ ? GetHWND() : GetOwner(), WM_CLOSE, 0, 0);
    return 0;
  }
  return ui::WindowImplBase::HandleMessage(message, wparam, lparam);
}

LRESULT SwiperForm::OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
  loading_thread_.Stop();
  return ui::WindowImplBase::OnDestroy(message, wparam, lparam, handled);
}

void SwiperForm::Turn(WPARAM direction) {
  if (direction != 1 && direction != 2) return;
  if (count_ <= 0) return;
  if (direction == 1) current_ = current_ - 1 < 0 ? count_ - 1 : current_ - 1;
  else current_ = current_ + 1 > count_ - 1 ? 0 : current_ + 1;
  ShowCurrent();
}

bool SwiperForm::OnClicked(ui::EventArgs* args) {
  if (!args->pSender) return true;
  std::u16string name = args->pSender->GetName();
  if (name == u"swiper_close") {
    PostMessageW(GetHWND(), WM_CLOSE, 0, 0);
    return true;
  }
  if (name == u"swiper_left") PostMessageW(image_window_, UM_SWIPER_TURN, 1, 0);
  else if (name == u"swiper_right") PostMessageW(image_window_, UM_SWIPER_TURN, 2, 0);
  // A press activates the overlay, which brings it over the picture; the
  // picture goes back on top.
  if (overlay_ && image_window_) SetForegroundWindow(image_window_);
  return true;
}

std::u16string SwiperForm::GetCurrentImageUrl() {
  Json::Value sources;
  if (!ReadSources(images_, sources)) {
    count_ = 0;
    return std::u16string();
  }
  count_ = static_cast<int>(sources.size());
  if (count_ >= 1 && count_ <= kPrefetchLimit) {
    for (int i = 0; i < count_; ++i) {
      if (i == current_) continue;
      const Json::Value& entry = sources.isArray() ? sources[i] : Json::Value();
      if (!entry.isString()) continue;
      std::u16string url = os::Utf8ToUtf16(entry.asString());
      if (CachedPicturePath(url).empty()) RequestPicture(url, nullptr);
    }
  }
  if (!sources.isArray() || current_ < 0 || current_ >= count_) return std::u16string();
  const Json::Value& entry = sources[current_];
  return entry.isString() ? os::Utf8ToUtf16(entry.asString()) : std::u16string();
}

void SwiperForm::ShowCurrent() {
  std::u16string url = GetCurrentImageUrl();
  if (url.empty()) {
    PostMessageW(GetHWND(), WM_CLOSE, 0, 0);
    return;
  }
  std::u16string file = CachedPicturePath(url);
  if (!file.empty()) {
    ShowLoading(false);
    ShowImage(file);
    return;
  }
  ShowLoading(true);
  RequestPicture(url, GetHWND());
}

void SwiperForm::ShowImage(const std::u16string& file) {
  PictureSize size = FitPictureSize(PictureSizeOf(file));
  if (image_) {
    image_->SetFixedWidth(size.width);
    image_->SetFixedHeight(size.height);
    image_->SetBkImage(file);
  }
  Resize(size.width, size.height);
  CenterWindow();
}

void SwiperForm::ShowLoading(bool loading) {
  if (loading) {
    Resize(kLoadingWidth, kLoadingHeight);
    CenterWindow();
    if (loading_ring_) loading_ring_->SetVisible(true);
    if (loading_box_) loading_box_->SetVisible(true);
    if (image_) image_->SetVisible(false);
    loading_thread_.Start(GetHWND());
    KillTimer(kPictureOverdueTimer);
    SetTimer(kPictureOverdueTimer, static_cast<UINT>(PictureTransferSeconds() * 1000));
  } else {
    KillTimer(kPictureOverdueTimer);
    loading_thread_.Stop();
    if (loading_box_) loading_box_->SetVisible(false);
    if (loading_ring_) loading_ring_->SetVisible(false);
    if (image_) image_->SetVisible(true);
  }
}

void SwiperForm::GiveUpWaiting() {
  if (!IsLoading()) return;
  // The picture did not come within its transfer's bound: the ring stops and
  // the window shows what it shows for a picture it cannot read (nothing).
  // A picture that comes after all is still shown.
  logkit::Info("carousel: picture {} did not arrive in time", current_);
  ShowLoading(false);
  ShowImage(std::u16string());
}
