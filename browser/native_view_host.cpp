#include "browser/native_view_host.h"

#include <algorithm>

#include "platform/log/log.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window.h"

namespace browser {

NativeViewHost& NativeViewHost::Get() {
  static auto* host = new NativeViewHost();
  return *host;
}

void NativeViewHost::Install(ContainerLookup lookup) {
  Get().lookup_ = std::move(lookup);
  cef_layer::SetChildHost(&Get());
}

void NativeViewHost::Uninstall() {
  cef_layer::SetChildHost(nullptr);
  Get().lookup_ = nullptr;
}

NativeViewHost::Placed* NativeViewHost::Find(HWND child) {
  auto it = views_.find(reinterpret_cast<GtkWidget*>(child));
  return it == views_.end() ? nullptr : &it->second;
}

void NativeViewHost::Apply(GtkWidget* view, const RECT& rect) {
  GtkWidget* fixed = gtk_widget_get_parent(view);
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // An X window cannot be 0 x 0; the program is told 0 x 0 all the same.
  gtk_widget_set_size_request(view, std::max(w, 1), std::max(h, 1));
  if (fixed && GTK_IS_FIXED(fixed)) gtk_fixed_move(GTK_FIXED(fixed), view, rect.left, rect.top);
}

bool NativeViewHost::Attach(HWND parent, GtkWidget* view, const RECT& rect, bool visible) {
  GtkWidget* fixed = lookup_ ? lookup_(parent) : nullptr;
  if (!fixed || !GTK_IS_FIXED(fixed)) return false;
  gtk_fixed_put(GTK_FIXED(fixed), view, rect.left, rect.top);
  if (!views_.count(view)) {
    g_signal_connect(view, "destroy", G_CALLBACK(OnViewDestroyed), nullptr);
    // Pointer input the page leaves unhandled stops at the view: the kit
    // window under it must not take it for its own controls.
    for (const char* signal : {"button-press-event", "button-release-event", "scroll-event", "motion-notify-event"})
      g_signal_connect_after(view, signal, G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; }),
                             nullptr);
  }
  views_[view] = Placed{parent, rect};
  Apply(view, rect);
  if (visible) gtk_widget_show(view);
  return true;
}

void NativeViewHost::OnViewDestroyed(GtkWidget* view, gpointer) { Get().views_.erase(view); }

void NativeViewHost::Detach(GtkWidget* view) {
  views_.erase(view);
  if (GtkWidget* parent = gtk_widget_get_parent(view)) gtk_container_remove(GTK_CONTAINER(parent), view);
}

bool NativeViewHost::IsClosing(HWND window) {
  ui::Window* w = ui::Window::FromHWND(window);
  return !w || w->IsDestroying();
}

void NativeViewHost::PostCloseToOwner(GtkWidget* view) {
  auto it = views_.find(view);
  if (it == views_.end()) return;
  HWND owner = it->second.parent;
  while (HWND up = ::GetParent(owner)) owner = up;
  PostMessageW(owner, WM_CLOSE, 0, 0);
}

void InstallKitViewHost() { NativeViewHost::Install(&uigtk::NativeContainerOf); }

bool NativeViewHost::SetParent(HWND child, HWND parent) {
  Placed* placed = Find(child);
  if (!placed) return false;
  if (placed->parent == parent) return true;
  GtkWidget* fixed = lookup_ ? lookup_(parent) : nullptr;
  if (!fixed || !GTK_IS_FIXED(fixed)) {
    logkit::Warn("browser: a view cannot move to a window without a native container");
    return false;
  }
  auto* view = reinterpret_cast<GtkWidget*>(child);
  g_object_ref(view);
  if (GtkWidget* old = gtk_widget_get_parent(view)) gtk_container_remove(GTK_CONTAINER(old), view);
  gtk_fixed_put(GTK_FIXED(fixed), view, placed->rect.left, placed->rect.top);
  g_object_unref(view);
  placed->parent = parent;
  Apply(view, placed->rect);
  return true;
}

bool NativeViewHost::SetWindowPos(HWND child, int x, int y, int cx, int cy) {
  Placed* placed = Find(child);
  if (!placed) return false;
  placed->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
  Apply(reinterpret_cast<GtkWidget*>(child), placed->rect);
  return true;
}

bool NativeViewHost::Shrink(HWND child) {
  Placed* placed = Find(child);
  if (!placed) return false;
  return SetWindowPos(child, placed->rect.left, placed->rect.top, 0, 0);
}

bool NativeViewHost::Show(HWND child) {
  if (!Find(child)) return false;
  gtk_widget_show(reinterpret_cast<GtkWidget*>(child));
  return true;
}

bool NativeViewHost::GetRect(HWND child, RECT* rect) const {
  auto it = views_.find(reinterpret_cast<GtkWidget*>(child));
  if (it == views_.end()) return false;
  *rect = it->second.rect;
  return true;
}

HWND NativeViewHost::ParentOf(HWND child) const {
  auto it = views_.find(reinterpret_cast<GtkWidget*>(child));
  return it == views_.end() ? nullptr : it->second.parent;
}

}  // namespace browser
