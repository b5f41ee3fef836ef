#include "platform/ui/gtk/image_cache.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <map>
#include <mutex>

#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/core/global_manager.h"

namespace uigtk {
namespace {

bool LooksLikeSvg(const std::string& bytes, const std::string& name) {
  auto dot = name.find_last_of('.');
  if (dot != std::string::npos) {
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "svg") return true;
  }
  size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return false;
  return bytes.compare(start, 4, "<svg") == 0 ||
         (bytes.compare(start, 5, "<?xml") == 0 && bytes.find("<svg", start) != std::string::npos);
}

cairo_surface_t* RenderSvg(const std::string& bytes, const std::string& name, int* width, int* height) {
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
  if (!handle) {
    logkit::Warn("image {}: not an SVG picture: {}", name, error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return nullptr;
  }
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
    // Pictures without a size in pixels get one from their view box.
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength lw, lh;
    RsvgRectangle viewbox;
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &lw, &has_height, &lh, &has_viewbox, &viewbox);
    w = has_viewbox ? viewbox.width : 16;
    h = has_viewbox ? viewbox.height : 16;
  }
  *width = std::max(1, static_cast<int>(std::ceil(w)));
  *height = std::max(1, static_cast<int>(std::ceil(h)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, *width, *height);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, static_cast<double>(*width), static_cast<double>(*height)};
  if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
    logkit::Warn("image {}: the SVG picture does not draw: {}", name, error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
  cairo_destroy(cr);
  g_object_unref(handle);
  return surface;
}

struct CacheState {
  std::mutex mutex;
  std::map<std::u16string, std::shared_ptr<Image>> images;
  std::map<std::u16string, gint64> failed;  // when the last attempt failed
};

CacheState& State() {
  static CacheState state;
  return state;
}

}  // namespace

Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
  if (iter_) g_object_unref(iter_);
  if (animation_) g_object_unref(animation_);
}

cairo_surface_t* Image::CurrentFrame(int* next_ms) {
  *next_ms = -1;
  if (!iter_) return surface_ ? cairo_surface_reference(surface_) : nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_pixbuf_animation_iter_advance(iter_, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  *next_ms = gdk_pixbuf_animation_iter_get_delay_time(iter_);
  GdkPixbuf* frame = gdk_pixbuf_animation_iter_get_pixbuf(iter_);
  return frame ? gdk_cairo_surface_create_from_pixbuf(frame, 1, nullptr) : nullptr;
}

std::shared_ptr<Image> Image::Decode(const std::string& bytes, const std::string& name) {
  std::shared_ptr<Image> image(new Image());
  if (LooksLikeSvg(bytes, name)) {
    image->surface_ = RenderSvg(bytes, name, &image->width_, &image->height_);
    return image->surface_ ? image : nullptr;
  }
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  if (!ok) {
    logkit::Warn("image {}: does not decode: {}", name, error ? error->message : "unknown error");
    if (error) g_error_free(error);
    if (!gdk_pixbuf_loader_close(loader, nullptr)) {}
    g_object_unref(loader);
    return nullptr;
  }
  GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader);
  if (animation && !gdk_pixbuf_animation_is_static_image(animation)) {
    image->animation_ = GDK_PIXBUF_ANIMATION(g_object_ref(animation));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    image->iter_ = gdk_pixbuf_animation_get_iter(image->animation_, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    image->width_ = gdk_pixbuf_animation_get_width(animation);
    image->height_ = gdk_pixbuf_animation_get_height(animation);
  } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
    image->surface_ = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
    image->width_ = gdk_pixbuf_get_width(pixbuf);
    image->height_ = gdk_pixbuf_get_height(pixbuf);
  }
  g_object_unref(loader);
  if (!image->surface_ && !image->iter_) {
    logkit::Warn("image {}: decodes to nothing", name);
    return nullptr;
  }
  return image;
}

std::shared_ptr<Image> ImageCache::Get(const std::u16string& resolved, bool on_disk) {
  if (resolved.empty()) return nullptr;
  CacheState& state = State();
  std::u16string key = (on_disk ? u"disk:" : u"skin:") + resolved;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.images.find(key);
    if (it != state.images.end()) return it->second;
    auto failed = state.failed.find(key);
    // Disk files (icon caches) may appear later; archive entries never do.
    if (failed != state.failed.end() && (!on_disk || g_get_monotonic_time() - failed->second < 2000000))
      return nullptr;
  }
  std::string bytes;
  std::shared_ptr<Image> image;
  std::string name = os::Utf16ToUtf8(resolved);
  if (ui::GlobalManager::ReadFile(resolved, on_disk, bytes)) {
    image = Image::Decode(bytes, name);
  } else {
    logkit::Warn("image {}: cannot be read", name);
  }
  std::lock_guard<std::mutex> lock(state.mutex);
  if (image) state.images[key] = image;
  else state.failed[key] = g_get_monotonic_time();
  return image;
}

void ImageCache::Clear() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().images.clear();
  State().failed.clear();
}

std::optional<ui::UiSize> CachedImageMeasurer::MeasureImage(const ui::ImageDescription& image) {
  auto decoded = ImageCache::Get(image.resolved, image.on_disk);
  if (!decoded) return std::nullopt;
  return ui::UiSize(decoded->width(), decoded->height());
}

}  // namespace uigtk
