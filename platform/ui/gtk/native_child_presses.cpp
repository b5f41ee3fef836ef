#include "platform/ui/gtk/native_child_presses.h"

#include "platform/ui/window/window.h"

namespace ui {
HWND GetForegroundKitWindow();
}  // namespace ui

namespace uigtk {
namespace {

struct Watch {
  GtkWidget* toplevel;
  GtkWidget* container;
  HWND hwnd;
  std::function<bool(GtkWidget*)> is_kit_widget;
};

// The child of `container` that `widget` lies in; null outside it.
GtkWidget* ChildOf(GtkWidget* container, GtkWidget* widget) {
  for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w))
    if (gtk_widget_get_parent(w) == container) return w;
  return nullptr;
}

void OnPressed(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, Watch* watch) {
  const GdkEvent* event =
      gtk_gesture_get_last_event(GTK_GESTURE(gesture), gtk_gesture_get_last_updated_sequence(GTK_GESTURE(gesture)));
  GtkWidget* target = event ? gtk_get_event_widget(const_cast<GdkEvent*>(event)) : nullptr;
  GtkWidget* child = target ? ChildOf(watch->container, target) : nullptr;
  if (!child) return;
  ui::Window* window = ui::Window::FromHWND(watch->hwnd);
  if (!window || !window->IsEnabled()) return;
  HWND hwnd = watch->hwnd;
  // The child ends the press itself, so the window's own press handling,
  // which activates an inactive window, never sees it; the kit's editor
  // included.
  if (ui::GetForegroundKitWindow() != hwnd && gtk_window_get_accept_focus(GTK_WINDOW(watch->toplevel))) {
    window->ActivateNow();
    if (!(window = ui::Window::FromHWND(hwnd))) return;
  }
  if (watch->is_kit_widget(child)) return;
  // Only the change of the keyboard's place is told: a second press into
  // the child that already has it tells nothing.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(watch->toplevel));
  if (focus && (focus == child || gtk_widget_is_ancestor(focus, child))) return;
  // None of the window's own controls has the keyboard any more: a later
  // press on one of them gives it back.
  window->SetFocusControl(nullptr);
  if (!(window = ui::Window::FromHWND(hwnd))) return;
  window->Dispatch(WM_KILLFOCUS, reinterpret_cast<WPARAM>(child), 0);
}

}  // namespace

void WatchNativeChildPresses(GtkWidget* toplevel, GtkWidget* container, HWND hwnd,
                             std::function<bool(GtkWidget*)> is_kit_widget) {
  auto* watch = new Watch{toplevel, container, hwnd, std::move(is_kit_widget)};
  GtkGesture* gesture = gtk_gesture_multi_press_new(toplevel);
  // Before the child's own handling, which ends the press there; never
  // claimed, so the child gets it all the same.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), 0);
  g_signal_connect(gesture, "pressed", G_CALLBACK(OnPressed), watch);
  // The gesture and the watch go with the window.
  g_object_set_data_full(G_OBJECT(toplevel), "om-native-child-presses", gesture, g_object_unref);
  g_object_set_data_full(G_OBJECT(toplevel), "om-native-child-presses-watch", watch,
                         [](gpointer data) { delete static_cast<Watch*>(data); });
}

}  // namespace uigtk
