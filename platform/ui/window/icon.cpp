#include "platform/ui/window/icon.h"

#include "platform/os/resources.h"

namespace {

constexpr WORD kGroupIconType = 14;  // RT_GROUP_ICON

}  // namespace

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT) {
  if (type != IMAGE_ICON || cx <= 0 || cy <= 0) return nullptr;
  HRSRC resource = FindResourceW(module, name, MAKEINTRESOURCEW(kGroupIconType));
  if (!resource) return nullptr;
  const void* bytes = LockResource(LoadResource(module, resource));
  DWORD size = SizeofResource(module, resource);
  if (!bytes || size == 0) return nullptr;
  auto* icon = new HICON__;
  icon->bytes.assign(static_cast<const char*>(bytes), size);
  icon->width = cx;
  icon->height = cy;
  return icon;
}

BOOL DestroyIcon(HICON icon) {
  if (!icon) return FALSE;
  delete icon;
  return TRUE;
}
