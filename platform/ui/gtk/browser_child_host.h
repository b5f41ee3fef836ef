// Browser views as native children of kit windows: the engine layer's
// ChildHost placed in the window's native container, each view with a child
// window handle of its own, so that SetWindowPos, ShowWindow and
// Get/SetWindowLongW on that handle move, size, show and hide the view.
#pragma once

namespace uigtk {

// Installs the host for the engine layer (on the UI thread, after
// InstallGtkWindowSystem).
void InstallBrowserChildHost();

}  // namespace uigtk
