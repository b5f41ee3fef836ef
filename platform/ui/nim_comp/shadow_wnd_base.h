// The base of windows that carry a soft drop shadow outside their visible
// edges, drawn by the backend and kept in step with the window; the layout's
// own shadow margins (GetShadowCorner) stay empty.
#pragma once

#include "platform/ui/window/window_impl_base.h"

namespace nim_comp {

class ShadowWndBase : public ui::WindowImplBase {
 public:
  bool HasDropShadow() const { return true; }
};

}  // namespace nim_comp
