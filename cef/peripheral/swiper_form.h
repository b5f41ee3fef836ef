// The image carousel: a half-transparent overlay over the main window with a
// close button and two arrows, and above it an image window that shows one
// picture at a time, sized from the picture, with a turning ring while the
// picture downloads. Both are SwiperForm windows.
#pragma once

#include <string>

#include "cef/peripheral/swiper_loading_thread.h"
#include "platform/ui/core/event.h"
#include "platform/ui/window/window_impl_base.h"

namespace ui {
class CircleProgress;
class VBox;
}  // namespace ui

class SwiperForm : public ui::WindowImplBase {
 public:
  // An empty images text with index 0 makes the overlay; anything else an
  // image window showing `images` ({"src": [URL, ...]}) from `index`.
  SwiperForm(std::string images, int index);
  ~SwiperForm() override;

  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override;
  std::u16string GetWindowClassName() const override { return kClassName; }
  std::u16string GetWindowId() const override { return overlay_ ? u"overlay" : u"image"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) override;

  // Overlay: the image window its arrows turn.
  void SetImageWindow(HWND image_window) { image_window_ = image_window; }

  // The URL at the current index (empty when there is none); queues the
  // other pictures of a short list that are not cached yet.
  std::u16string GetCurrentImageUrl();
  void ShowCurrent();
  void ShowImage(const std::u16string& file);
  void ShowLoading(bool loading);

  int CurrentIndex() const { return current_; }
  int ImageCount() const { return count_; }
  bool IsLoading() const { return loading_thread_.IsRunning(); }

  static constexpr char16_t kClassName[] = u"SwiperForm";

 private:
  bool OnClicked(ui::EventArgs* args);
  void Turn(WPARAM direction);
  // The current picture is overdue: the loading view closes.
  void GiveUpWaiting();

  SwiperLoadingThread loading_thread_;
  ui::Control* image_ = nullptr;
  bool overlay_;
  std::string images_;
  int current_;
  int count_ = 0;
  ui::Box* loading_box_ = nullptr;
  ui::CircleProgress* loading_ring_ = nullptr;
  HWND image_window_ = nullptr;
};

// The number of URLs of an images text, or -1 when it is no JSON object
// with a "src" list.
int CarouselImageCount(const std::string& images);
