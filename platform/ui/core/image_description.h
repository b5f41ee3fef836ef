// An image as a layout or the code names it: a plain path, or a list of
// name='value' pairs (file, source, sourcescale, dest, destscale, corner,
// fade, xtiled, ytiled, width, height, halign, valign).
#pragma once

#include <optional>
#include <string>

#include "platform/ui/core/ui_types.h"

namespace ui {

struct ImageDescription {
  std::u16string text;       // as given
  std::u16string file;       // as named in the text
  std::u16string resolved;   // archive entry ("skin/...") or absolute Windows path
  bool on_disk = false;      // `resolved` is a Windows path of a disk file
  std::optional<UiRect> source;  // in image pixels, scaled already when sourcescale
  std::optional<UiRect> dest;    // relative to the control, scaled already when destscale
  UiRect corner;
  int fade = 255;
  bool xtiled = false;
  bool ytiled = false;
  std::optional<int> width;
  std::optional<int> height;
  std::u16string halign;
  std::u16string valign;

  bool IsEmpty() const { return file.empty(); }
};

// `base_folder` is the archive folder relative names start from ("skin/themes/
// default/cef/" for a layout, the theme folder for images set by code).
ImageDescription ParseImageDescription(const std::u16string& text, const std::u16string& base_folder);

// Where an image name leads: an absolute Windows path stays a disk file;
// otherwise '\' counts as '/', a leading "./" goes, "skin/..." names that
// entry, anything else is relative to `base_folder`; ".." resolves.
std::u16string ResolveSkinPath(const std::u16string& name, const std::u16string& base_folder, bool* on_disk);

}  // namespace ui
