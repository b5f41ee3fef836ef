/*
 * Places browser widgets in the GtkFixed container of a kit window and gives them window handles,
 * so Win32-style calls reach the GTK widget. Attach puts the view into the container and, the
 * first time, registers a ChildWindow under a new handle; Detach undoes both. Calls on the handle
 * arrive at the ChildWindow, which records styles and visibility at once and passes the widget
 * work to the UI thread. The map in KitChildHost links widgets to handles and is used without a
 * lock.
 */
#include "platform/ui/gtk/browser_child_host.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>

#include "platform/cef/ui/child_host.h"
#include "platform/log/log.h"
#include "platform/os/window_host.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window.h"

namespace uigtk {
namespace {

// Runs `f` now on the UI thread, or queues it there from another one.
template <class F>
void OnUiThread(F f) {
  // The thread that owns the default main context runs the work directly, so its effect is there
  // when the call returns.
  if (g_main_context_is_owner(g_main_context_default())) {
    f();
    return;
  }
  // The caller's closure may be gone before the queued call runs, so a heap copy travels with it.
  // The destroy callback frees that copy.
  auto* task = new F(std::move(f));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<F*>(data))();
        // Makes the queued work run once.
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<F*>(data); });
}

// The window handle of one view: its place in the parent's client area.
class ChildWindow : public os::WindowHost {
 public:
  explicit ChildWindow(GtkWidget* view) : view_(view) {}
  // Clears the widget pointer before the view leaves; from then on Show, SetForeground and SetPos
  // do nothing to GTK and Post reports failure.
  void Forget() { view_ = nullptr; }

  bool Post(UINT, WPARAM, LPARAM) override { return view_ != nullptr; }
  LRESULT Deliver(UINT, WPARAM, LPARAM) override { return 0; }
  // GWL_EXSTYLE has its own slot; other indexes all read the ordinary style, and SetLong picks its
  // slot in the same way.
  LONG GetLong(int index) override { return index == GWL_EXSTYLE ? ex_style_ : style_; }
  LONG SetLong(int index, LONG value) override {
    LONG& slot = index == GWL_EXSTYLE ? ex_style_ : style_;
    LONG old = slot;
    // The clip flags and the like mean nothing to a GTK child.
    slot = value;
    return old;
  }
  BOOL Show(int command) override {
    // Returns the previous visibility, as ShowWindow does. The flag changes at once, while the
    // widget may follow later if the call came from another thread.
    BOOL was = visible_;
    visible_ = command != SW_HIDE;
    OnUiThread([this, show = visible_] {
      if (!view_) return;
      if (show) gtk_widget_show(view_);
      else gtk_widget_hide(view_);
    });
    return was;
  }
  BOOL SetForeground() override {
    OnUiThread([this] {
      if (view_) gtk_widget_grab_focus(view_);
    });
    return TRUE;
  }
  BOOL SetPos(HWND, int x, int y, int cx, int cy, UINT flags) override {
    OnUiThread([this, x, y, cx, cy, flags] {
      if (!view_) return;
      GtkWidget* parent = gtk_widget_get_parent(view_);
      // Positions are relative to the GtkFixed parent; under another kind of parent, or none, the
      // move is skipped while size and visibility still apply.
      if (!(flags & SWP_NOMOVE) && parent && GTK_IS_FIXED(parent)) gtk_fixed_move(GTK_FIXED(parent), view_, x, y);
      // A 0 x 0 view keeps a pixel: GTK has no empty allocation.
      if (!(flags & SWP_NOSIZE)) gtk_widget_set_size_request(view_, std::max(1, cx), std::max(1, cy));
      if (flags & SWP_SHOWWINDOW) gtk_widget_show(view_);
      if (flags & SWP_HIDEWINDOW) gtk_widget_hide(view_);
    });
    // Keeps the flag in step with the show and hide flags, so the next Show returns the right
    // previous state.
    if (flags & SWP_SHOWWINDOW) visible_ = TRUE;
    if (flags & SWP_HIDEWINDOW) visible_ = FALSE;
    return TRUE;
  }
  void SetVisibleState(bool visible) { visible_ = visible; }

 private:
  GtkWidget* view_;
  LONG style_ = static_cast<LONG>(WS_CHILD | WS_TABSTOP);
  LONG ex_style_ = 0;
  BOOL visible_ = FALSE;
};

class KitChildHost : public cef_layer::ChildHost {
 public:
  bool Attach(HWND parent, GtkWidget* view, const RECT& rect, bool visible) override {
    GtkWidget* container = NativeContainerOf(parent);
    if (!container || !view) return false;
    if (GtkWidget* old = gtk_widget_get_parent(view); old != container) {
      if (old) {
        // Removing a widget drops the old container's reference, which may be the last one. The
        // extra reference keeps the view alive until the new container holds it.
        g_object_ref(view);
        gtk_container_remove(GTK_CONTAINER(old), view);
        gtk_fixed_put(GTK_FIXED(container), view, rect.left, rect.top);
        g_object_unref(view);
      } else {
        gtk_fixed_put(GTK_FIXED(container), view, rect.left, rect.top);
      }
    } else {
      gtk_fixed_move(GTK_FIXED(container), view, rect.left, rect.top);
    }
    // A size request must not be zero or negative here, so an empty rectangle still asks for 1 x
    // 1.
    gtk_widget_set_size_request(view, std::max(1L, static_cast<long>(rect.right - rect.left)),
                                std::max(1L, static_cast<long>(rect.bottom - rect.top)));
    if (visible) gtk_widget_show(view);
    else gtk_widget_hide(view);
    Child& child = children_[view];
    // The handle is created on the first Attach and kept afterwards, so a view moved to another
    // window keeps its HWND until Detach.
    if (!child.hwnd) {
      child.host = std::make_shared<ChildWindow>(view);
      os::WindowInfo info;
      info.class_name = u"BrowserView";
      info.top_level = false;
      info.visible = visible;
      child.hwnd = os::RegisterWindow(child.host, info);
    }
    child.host->SetVisibleState(visible);
    os::SetWindowVisible(child.hwnd, visible);
    return true;
  }

  void Detach(GtkWidget* view) override {
    auto it = children_.find(view);
    if (it != children_.end()) {
      // The host must lose its widget pointer before the handle is unregistered and the entry
      // erased. The widget leaves its parent last, even when it had no entry.
      it->second.host->Forget();
      os::UnregisterWindow(it->second.hwnd);
      children_.erase(it);
    }
    if (GtkWidget* parent = gtk_widget_get_parent(view)) gtk_container_remove(GTK_CONTAINER(parent), view);
  }

  HWND HandleOf(GtkWidget* view) override {
    auto it = children_.find(view);
    return it == children_.end() ? nullptr : it->second.hwnd;
  }

  bool IsClosing(HWND window) override {
    ui::Window* kit = ui::Window::FromHWND(window);
    return kit && kit->IsDestroying();
  }

  void PostCloseToOwner(GtkWidget* view) override {
    // The owner is found by comparing the view's GTK toplevel with those of the kit windows.
    // WM_CLOSE is posted, not sent, so the caller finishes before the window handles it.
    GtkWidget* top = gtk_widget_get_toplevel(view);
    for (ui::Window* window : ui::Window::AllWindows()) {
      if (GtkWindowOf(window->GetHWND()) == top) {
        PostMessageW(window->GetHWND(), WM_CLOSE, 0, 0);
        return;
      }
    }
    logkit::Warn("browser view: no kit window holds it; nothing to close");
  }

 private:
  struct Child {
    HWND hwnd = nullptr;
    std::shared_ptr<ChildWindow> host;
  };
  // Keyed by the bare widget pointer, without a reference on the widget; Detach is what removes an
  // entry.
  std::map<GtkWidget*, Child> children_;
};

}  // namespace

void InstallBrowserChildHost() {
  // A function-local static, so the pointer handed to the engine layer stays valid after this
  // function returns.
  static KitChildHost host;
  cef_layer::SetChildHost(&host);
}

}  // namespace uigtk
