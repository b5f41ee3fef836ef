#include "cef/main_window/program_icon.h"

#include "platform/os/resources.h"
#include "platform/ui/window/icon.h"

namespace {

constexpr int kProgramIconId = 108;

}  // namespace

HICON LoadProgramIcon(int size) {
  return static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}
