// Browser views as native children of kit windows. A view sits in the fixed
// container that lies over its kit window's drawing, at the control's
// rectangle; the browser control moves, shrinks, shows and re-parents it with
// Windows-shaped calls on the view's handle.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>

#include "platform/cef/ui/child_host.h"
#include "platform/os/win_types.h"

namespace browser {

class NativeViewHost : public cef_layer::ChildHost {
 public:
  // The GtkFixed of a kit window (null when the handle has none).
  using ContainerLookup = std::function<GtkWidget*(HWND)>;

  static NativeViewHost& Get();
  // Makes this the engine's child host, with `lookup` for the containers.
  static void Install(ContainerLookup lookup);
  static void Uninstall();

  // ---- the engine layer's side ----
  bool Attach(HWND parent, GtkWidget* view, const RECT& rect, bool visible) override;
  void Detach(GtkWidget* view) override;
  HWND HandleOf(GtkWidget* view) override { return reinterpret_cast<HWND>(view); }
  bool IsClosing(HWND window) override;
  void PostCloseToOwner(GtkWidget* view) override;

  // ---- the control's side (false or nothing for an unknown handle) ----
  // SetParent: the view moves to another kit window's container.
  bool SetParent(HWND child, HWND parent);
  // SetWindowPos without a Z-order change.
  bool SetWindowPos(HWND child, int x, int y, int cx, int cy);
  // SetWindowPos to 0 x 0 without moving: the view stays mapped (a hidden
  // view would make the page hidden and throttled) at 1 x 1 and answers 0 x 0.
  bool Shrink(HWND child);
  // ShowWindow(SW_SHOW): the size stays until the next position change.
  bool Show(HWND child);
  // The rectangle as the program sees it, in its window's client pixels.
  bool GetRect(HWND child, RECT* rect) const;
  HWND ParentOf(HWND child) const;

 private:
  struct Placed {
    HWND parent = nullptr;
    RECT rect{};
  };
  Placed* Find(HWND child);
  static void Apply(GtkWidget* view, const RECT& rect);
  static void OnViewDestroyed(GtkWidget* view, gpointer);

  ContainerLookup lookup_;
  std::map<GtkWidget*, Placed> views_;
};

// The program's host: views go into the native container of the kit's GTK
// windows.
void InstallKitViewHost();

}  // namespace browser
