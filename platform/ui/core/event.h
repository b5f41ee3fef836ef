// Event numbers, the event record and the callback type.
#pragma once

#include <functional>

#include "platform/os/win_types.h"
#include "platform/ui/core/ui_types.h"

namespace ui {

class Control;

// The numbers are stable: the program and its layouts rely on them.
enum EventType {
  kEventNone = 0,
  kEventFirst = 1,
  kEventKeyDown = 2,
  kEventKeyUp = 3,
  kEventChar = 4,
  kEventSystemKey = 5,
  kEventMouseEnter = 13,
  kEventMouseMove = 14,
  kEventMouseHover = 15,
  kEventMouseLeave = 16,
  kEventMouseButtonDown = 17,
  kEventMouseButtonUp = 18,
  kEventMouseDoubleClick = 19,
  kEventMouseRightButtonDown = 20,
  kEventMouseRightButtonUp = 21,
  kEventMouseScrollWheel = 22,
  kEventMouseMenu = 23,
  kEventCursorChange = 30,
  kEventSetFocus = 36,
  kEventKillFocus = 37,
  kEventResize = 38,
  kEventClick = 41,
  kEventSelect = 42,
  kEventUnSelect = 43,
  kEventTextChange = 46,
  kEventReturn = 47,
  kEventValueChange = 48,
  kEventScrollChange = 49,
  kEventLast = 64,
};

struct EventArgs {
  EventType Type = kEventNone;
  Control* pSender = nullptr;
  DWORD dwTimestamp = 0;
  CPoint ptMouse;
  char16_t chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

using EventCallback = std::function<bool(EventArgs*)>;

}  // namespace ui
