// Where browser views live: the UI kit registers a host that places a view as
// a native child of one of its windows. Without one, a parent handle is taken
// to be a GtkContainer (tests).
#pragma once

#include <gtk/gtk.h>

#include "platform/os/win_types.h"

namespace cef_layer {

class ChildHost {
 public:
  virtual ~ChildHost() = default;
  // Places `view` in `parent` at `rect` (kit pixels); false when `parent` is
  // not a window of the kit.
  virtual bool Attach(HWND parent, GtkWidget* view, const RECT& rect, bool visible) = 0;
  virtual void Detach(GtkWidget* view) = 0;
  // The native-child handle the program sees for `view`.
  virtual HWND HandleOf(GtkWidget* view) = 0;
  // True while `window` is being destroyed.
  virtual bool IsClosing(HWND window) = 0;
  // Queues the kit's close message (WM_CLOSE) to the top-level owner of `view`.
  virtual void PostCloseToOwner(GtkWidget* view) = 0;
};

// Not owned; null restores the default.
void SetChildHost(ChildHost* host);
ChildHost& CurrentChildHost();

}  // namespace cef_layer
