// Window messages of the peripheral windows that no other subsystem sends.
#pragma once

#include "cef/common/window_messages.h"

// The carousel's loading ring: wParam the ring's next value (the id is the
// close prompt's, which never reaches a carousel window).
constexpr UINT UM_SWIPER_LOADING_TICK = UM_CLOSE_CHOICE;
