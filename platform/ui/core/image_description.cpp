/*
 * Parses image texts into an ImageDescription and turns the file names in them into archive
 * entries or disk paths. ParseImageDescription fills the fields first and resolves the file name
 * last, once the list has been read.
 */
#include "platform/ui/core/image_description.h"

#include <vector>

#include "platform/os/paths.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/values.h"

namespace ui {
namespace {

// Drops empty and "." segments and lets ".." remove the one before it: "skin/a/../b//c.png"
// becomes "skin/b/c.png". A ".." with nothing before it is dropped, so the result never starts
// with one.
std::u16string NormalizeSegments(const std::u16string& path) {
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find(u'/', i);
    std::u16string part = path.substr(i, slash == std::u16string::npos ? std::u16string::npos : slash - i);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    if (slash == std::u16string::npos) break;
    i = slash + 1;
  }
  std::u16string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += u'/';
    out += parts[k];
  }
  return out;
}

}  // namespace

std::u16string ResolveSkinPath(const std::u16string& name, const std::u16string& base_folder, bool* on_disk) {
  *on_disk = false;
  if (name.empty()) return std::u16string();
  // Tested before the slashes are turned, because a disk path is returned exactly as given.
  if (os::IsAbsoluteWindowsPath(name) || name.front() == u'\\') {
    *on_disk = true;
    return name;
  }
  std::u16string path = name;
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  while (path.rfind(u"./", 0) == 0) path.erase(0, 2);
  // With a base of "skin/themes/default/", "../a.png" becomes "skin/themes/a.png", while
  // "skin/a.png" ignores the base.
  if (path.rfind(u"skin/", 0) == 0) return NormalizeSegments(path);
  std::u16string base = base_folder;
  for (char16_t& c : base)
    if (c == u'\\') c = u'/';
  if (!base.empty() && base.back() != u'/') base += u'/';
  return NormalizeSegments(base + path);
}

ImageDescription ParseImageDescription(const std::u16string& text, const std::u16string& base_folder) {
  ImageDescription image;
  image.text = text;
  // Text without an equals sign is taken whole as a path.
  if (text.find(u'=') == std::u16string::npos) {
    image.file = text;
  } else {
    DpiManager* dpi = DpiManager::GetInstance();
    // Remembered until the loop ends, as the scale flags may come before or after the rectangles
    // they apply to.
    bool source_scale = false, dest_scale = false;
    for (const auto& [name, value] : ParseAttributeList(text)) {
      if (name == u"file" || name == u"res") {
        image.file = value;
      } else if (name == u"source") {
        image.source = ParseRect(value);
      } else if (name == u"sourcescale") {
        source_scale = ParseBool(value);
      } else if (name == u"dest") {
        image.dest = ParseRect(value);
      } else if (name == u"destscale") {
        dest_scale = ParseBool(value);
      } else if (name == u"corner") {
        if (auto r = ParseRect(value)) image.corner = *r;
      } else if (name == u"fade") {
        // A value that is no number leaves the fade as it was; 300 becomes 255.
        if (auto v = ParseInt(value)) image.fade = std::clamp(*v, 0, 255);
      } else if (name == u"xtiled") {
        image.xtiled = ParseBool(value);
      } else if (name == u"ytiled") {
        image.ytiled = ParseBool(value);
      } else if (name == u"width") {
        if (auto v = ParseInt(value)) image.width = dpi->ScaleValue(*v);
      } else if (name == u"height") {
        if (auto v = ParseInt(value)) image.height = dpi->ScaleValue(*v);
      } else if (name == u"halign") {
        image.halign = value;
      } else if (name == u"valign") {
        image.valign = value;
      }
    }
    if (source_scale && image.source) dpi->ScaleRect(*image.source);
    if (dest_scale && image.dest) dpi->ScaleRect(*image.dest);
  }
  image.resolved = ResolveSkinPath(image.file, base_folder, &image.on_disk);
  return image;
}

}  // namespace ui
