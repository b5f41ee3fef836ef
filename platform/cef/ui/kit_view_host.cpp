#include "platform/cef/ui/kit_view_host.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>

#include "platform/cef/layer_log.h"
#include "platform/cef/ui/child_host.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window.h"

namespace cef_layer {
namespace {

struct Placed {
  HWND parent = nullptr;
  RECT rect{};
};

// The engine's side: views placed in the fixed container of a kit window.
class ViewPlacements : public ChildHost {
 public:
  bool Attach(HWND parent, GtkWidget* view, const RECT& rect, bool visible) override {
    GtkWidget* fixed = uigtk::NativeContainerOf(parent);
    if (!fixed || !GTK_IS_FIXED(fixed)) return false;
    gtk_fixed_put(GTK_FIXED(fixed), view, rect.left, rect.top);
    if (!views.count(view)) {
      g_signal_connect(view, "destroy", G_CALLBACK(OnViewDestroyed), this);
      // Pointer input the page leaves unhandled stops at the view: the kit
      // window under it must not take it for its own controls.
      for (const char* signal : {"button-press-event", "button-release-event", "scroll-event", "motion-notify-event"})
        g_signal_connect_after(view, signal,
                               G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; }), nullptr);
      // Before the page: no input while the window is disabled by a modal
      // window, and the window's sizing edges over the view.
      g_signal_connect(view, "event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent* event, gpointer) -> gboolean {
                         return uigtk::FilterNativeChildInput(widget, event);
                       }), nullptr);
    }
    views[view] = Placed{parent, rect};
    Apply(view, rect);
    if (visible) gtk_widget_show(view);
    return true;
  }
  void Detach(GtkWidget* view) override {
    views.erase(view);
    if (GtkWidget* parent = gtk_widget_get_parent(view)) gtk_container_remove(GTK_CONTAINER(parent), view);
  }
  HWND HandleOf(GtkWidget* view) override { return reinterpret_cast<HWND>(view); }
  bool IsClosing(HWND window) override {
    ui::Window* w = ui::Window::FromHWND(window);
    return !w || w->IsDestroying();
  }
  void PostCloseToOwner(GtkWidget* view) override {
    auto it = views.find(view);
    if (it == views.end()) return;
    HWND owner = it->second.parent;
    while (HWND up = ::GetParent(owner)) owner = up;
    PostMessageW(owner, WM_CLOSE, 0, 0);
  }

  static void Apply(GtkWidget* view, const RECT& rect) {
    GtkWidget* fixed = gtk_widget_get_parent(view);
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // An X window cannot be 0 x 0; the program is told 0 x 0 all the same.
    gtk_widget_set_size_request(view, std::max(w, 1), std::max(h, 1));
    if (fixed && GTK_IS_FIXED(fixed)) gtk_fixed_move(GTK_FIXED(fixed), view, rect.left, rect.top);
  }
  static void OnViewDestroyed(GtkWidget* view, gpointer self) { static_cast<ViewPlacements*>(self)->views.erase(view); }

  Placed* Find(HWND child) {
    auto it = views.find(reinterpret_cast<GtkWidget*>(child));
    return it == views.end() ? nullptr : &it->second;
  }

  std::map<GtkWidget*, Placed> views;
};

ViewPlacements& Placements() {
  static auto* placements = new ViewPlacements();
  return *placements;
}

}  // namespace

KitViewHost& KitViewHost::Get() {
  static auto* host = new KitViewHost();
  return *host;
}

void KitViewHost::Install() { SetChildHost(&Placements()); }

void KitViewHost::Uninstall() { SetChildHost(nullptr); }

bool KitViewHost::SetParent(HWND child, HWND parent) {
  Placed* placed = Placements().Find(child);
  if (!placed) return false;
  if (placed->parent == parent) return true;
  GtkWidget* fixed = uigtk::NativeContainerOf(parent);
  if (!fixed || !GTK_IS_FIXED(fixed)) {
    LayerWarn("browser: a view cannot move to a window without a native container");
    return false;
  }
  auto* view = reinterpret_cast<GtkWidget*>(child);
  g_object_ref(view);
  if (GtkWidget* old = gtk_widget_get_parent(view)) gtk_container_remove(GTK_CONTAINER(old), view);
  gtk_fixed_put(GTK_FIXED(fixed), view, placed->rect.left, placed->rect.top);
  g_object_unref(view);
  placed->parent = parent;
  ViewPlacements::Apply(view, placed->rect);
  return true;
}

bool KitViewHost::SetWindowPos(HWND child, int x, int y, int cx, int cy) {
  Placed* placed = Placements().Find(child);
  if (!placed) return false;
  placed->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
  ViewPlacements::Apply(reinterpret_cast<GtkWidget*>(child), placed->rect);
  return true;
}

bool KitViewHost::Shrink(HWND child) {
  Placed* placed = Placements().Find(child);
  if (!placed) return false;
  return SetWindowPos(child, placed->rect.left, placed->rect.top, 0, 0);
}

bool KitViewHost::Show(HWND child) {
  if (!Placements().Find(child)) return false;
  gtk_widget_show(reinterpret_cast<GtkWidget*>(child));
  return true;
}

bool KitViewHost::GetRect(HWND child, RECT* rect) const {
  Placed* placed = Placements().Find(child);
  if (!placed) return false;
  *rect = placed->rect;
  return true;
}

HWND KitViewHost::ParentOf(HWND child) const {
  Placed* placed = Placements().Find(child);
  return placed ? placed->parent : nullptr;
}

}  // namespace cef_layer
