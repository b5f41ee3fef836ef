// Window messages that foundation workers post (PostMessageW of the OS layer).
#pragma once

#include "platform/os/win_types.h"

// wParam 1: the network is weak; 0: good. lParam 0.
constexpr UINT UM_NETWORK_QUALITY = 1156;
// wParam 0: the server accepted the feedback; 1: it was not sent or refused.
constexpr UINT UM_FEEDBACK_SENT = 2024;
