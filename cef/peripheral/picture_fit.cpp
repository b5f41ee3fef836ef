#include "cef/peripheral/picture_fit.h"

PictureSize FitPictureSize(PictureSize picture) {
  int w = picture.width, h = picture.height;
  if (w > 800) {
    h = static_cast<int>(static_cast<double>(h) * 800.0 / w);
    w = 800;
    return {w, h};
  }
  if (h > 450) {
    w = static_cast<int>(static_cast<double>(w) * 450.0 / h);
    h = 450;
  }
  if (w < 200) {
    w *= 3;
    h *= 3;
  } else if (w < 300) {
    w *= 2;
    h *= 2;
  }
  return {w, h};
}
