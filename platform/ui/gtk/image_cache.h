// Decoded skin and disk images for drawing: PNG, JPEG, BMP and GIF through
// gdk-pixbuf (GIFs keep their animation), SVG through librsvg. One entry per
// resolved name, kept until the kit shuts down.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/core/render.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkPixbufAnimation GdkPixbufAnimation;
typedef struct _GdkPixbufAnimationIter GdkPixbufAnimationIter;

namespace uigtk {

class Image {
 public:
  ~Image();
  int width() const { return width_; }
  int height() const { return height_; }
  bool IsAnimated() const { return iter_ != nullptr; }
  // The picture to draw now (the current frame of an animation; the caller
  // releases it); `next_ms` is set to the time until the frame changes, -1
  // when it never does.
  cairo_surface_t* CurrentFrame(int* next_ms);

  // Null (logged) when the bytes are not an image.
  static std::shared_ptr<Image> Decode(const std::string& bytes, const std::string& name);

 private:
  Image() = default;
  int width_ = 0;
  int height_ = 0;
  cairo_surface_t* surface_ = nullptr;
  GdkPixbufAnimation* animation_ = nullptr;
  GdkPixbufAnimationIter* iter_ = nullptr;
};

// The decoded pictures' sizes, for the kit's "auto" sizes.
class CachedImageMeasurer : public ui::IImageMeasurer {
 public:
  std::optional<ui::UiSize> MeasureImage(const ui::ImageDescription& image) override;
};

class ImageCache {
 public:
  // `resolved` is an archive entry ("skin/...") or, with `on_disk`, a Windows
  // path. Null when the file is missing or does not decode (drawn as nothing).
  static std::shared_ptr<Image> Get(const std::u16string& resolved, bool on_disk);
  static void Clear();
};

}  // namespace uigtk
