// Windows virtual-key codes of GDK key values.
#pragma once

#include "platform/os/win_types.h"

namespace uigtk {

// 0 for keys the kit has no code for.
UINT VirtualKeyOf(unsigned keyval);

}  // namespace uigtk
