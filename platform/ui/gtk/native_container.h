// The container over a kit window's drawing that holds its native children
// (text editors, browser views) at client coordinates. Unlike a plain
// GtkFixed it asks for no size of its own: a child's size follows the
// window's layout, never the other way round, so the user can make the
// window smaller than its children were (a browser view is sized after the
// window has been).
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace uigtk {

GtkWidget* NewNativeContainer();

}  // namespace uigtk
