// The size the carousel shows a picture at, from its size in pixels.
#pragma once

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// Wider than 800: 800 wide, height in proportion. Otherwise taller than 450:
// 450 high, width in proportion; then a width below 200 is tripled and one
// below 300 doubled, both sides alike (cut towards zero).
PictureSize FitPictureSize(PictureSize picture);
