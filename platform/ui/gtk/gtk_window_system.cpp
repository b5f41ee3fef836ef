/*
 * Shows the kit's windows as GTK top-level windows and translates both ways: kit calls become GTK
 * calls, and GTK signals become Win32-style messages given to Window::Dispatch. A backend enters a
 * map keyed by HWND at the end of its construction and leaves it in Destroy; the free functions at
 * the end find windows through that map. A dispatched message can destroy the window, and the
 * backend with it, so handlers copy the HWND first and look it up again before touching members.
 * Positions arrive as screen coordinates and are converted to client ones where a message wants
 * those. InstallGtkWindowSystem has to succeed before the kit can ask for backends, text sizes or
 * image sizes here.
 */
#include "platform/ui/gtk/gtk_window_system.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>

#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/gtk/cairo_render.h"
#include "platform/ui/gtk/icon_picture.h"
#include "platform/ui/gtk/image_cache.h"
#include "platform/ui/gtk/key_codes.h"
#include "platform/ui/gtk/native_child_presses.h"
#include "platform/ui/gtk/native_container.h"
#include "platform/ui/gtk/native_editor.h"
#include "platform/ui/gtk/present_window.h"
#include "platform/ui/nim_comp/shadow_wnd_base.h"
#include "platform/ui/window/icon.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window.h"

namespace ui {
// Declared by hand, not through a header, so a change to either signature at its definition has to
// be repeated here.
HWND GetForegroundKitWindow();
void ClearForegroundKitWindow();
}  // namespace ui

namespace uigtk {
namespace {

class GtkBackend;
// The static lives inside the function, so it is constructed on first use whatever the order of
// static initialisation. The pointers are not owned: the constructor adds an entry and Destroy
// erases it.
std::map<HWND, GtkBackend*>& Backends() {
  static std::map<HWND, GtkBackend*> backends;
  return backends;
}

// MAKELPARAM keeps the low 16 bits of each value, x in the low word: (10, 20) becomes 0x0014000A.
// Negative coordinates, as on a monitor left of the main one, survive only if the receiver
// sign-extends the words.
LPARAM PackPoint(int x, int y) { return MAKELPARAM(x, y); }

// One kit window on screen: the GTK top-level, the container for native children, the native text
// editor and, for shadow windows, a second top-level for the shadow. Public methods are the kit's
// calls; the static On... handlers are GTK's, with the backend as their user data.
class GtkBackend : public ui::WindowBackend {
 public:
  // The window must already have its HWND and its final dynamic type, as the handle is stored here
  // and a dynamic_cast further down decides about the shadow.
  explicit GtkBackend(ui::Window* window) : window_(window), hwnd_(window->GetHWND()) {
    widget_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    MarkAsKitWindow(widget_);
    GtkWindow* gw = GTK_WINDOW(widget_);
    gtk_window_set_decorated(gw, FALSE);
    // GTK then paints no theme background, and OnDraw fills the whole surface itself.
    gtk_widget_set_app_paintable(widget_, TRUE);
    // A visual can only be chosen before the widget is realized. Without a compositor alpha would
    // have no effect, so rgba_ stays false and OnDraw clears to opaque white with square corners.
    if (window->IsLayeredWindow()) {
      GdkScreen* screen = gtk_widget_get_screen(widget_);
      GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
      if (visual && gdk_screen_is_composited(screen)) {
        gtk_widget_set_visual(widget_, visual);
        rgba_ = true;
      }
    }
    // Works only if the owner's backend is already in the map; otherwise the window gets no
    // transient parent here.
    if (GtkWidget* owner = GtkWindowOf(window->GetOwner())) gtk_window_set_transient_for(gw, GTK_WINDOW(owner));
    // The window class is the display's WM_CLASS (name and class), as a
    // desktop finds and groups the program's windows by it.
    std::string class_name = os::Utf16ToUtf8(window->RegistryClassName());
    // WM_CLASS has to be set before the window is realized. GTK marks the call as deprecated,
    // hence the guards around it.
    if (!class_name.empty()) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_window_set_wmclass(gw, class_name.c_str(), class_name.c_str());
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    gtk_widget_add_events(widget_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK |
                                       GDK_ENTER_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                       GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK);
    fixed_ = NewNativeContainer();
    gtk_container_add(GTK_CONTAINER(widget_), fixed_);
    gtk_widget_show(fixed_);
    // The editor puts its widget into fixed_, so the container comes first; the predicate below
    // reads editor_ and so comes after.
    editor_ = std::make_unique<NativeEditor>(fixed_);
    WatchNativeChildPresses(widget_, fixed_, hwnd_, [this](GtkWidget* child) { return child == editor_->Widget(); });
    // GTK emits "query-tooltip" only for widgets with this property set.
    gtk_widget_set_has_tooltip(widget_, TRUE);
    // `this` is the user data of these handlers, and Destroy disconnects them by that same
    // pointer. A handler connected with other data would outlive the backend.
    g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(widget_, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(widget_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(widget_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(widget_, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(widget_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(widget_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
    g_signal_connect(widget_, "focus-in-event", G_CALLBACK(OnFocusIn), this);
    g_signal_connect(widget_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
    g_signal_connect(widget_, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(widget_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(widget_, "query-tooltip", G_CALLBACK(OnQueryTooltip), this);
    if (dynamic_cast<nim_comp::ShadowWndBase*>(window)) MakeShadow();
    // Registered last, so lookups by HWND find a finished backend only.
    Backends()[hwnd_] = this;
  }

  // Destroy does nothing the second time, so it may have been called explicitly before.
  ~GtkBackend() override { Destroy(); }

  GtkWidget* widget() const { return widget_; }
  GtkWidget* container() const { return fixed_; }

  void Show(bool show, bool activate) override {
    if (!widget_) return;
    if (show) {
      // Read by the window manager when the window is mapped, so it is set before gtk_widget_show.
      gtk_window_set_focus_on_map(GTK_WINDOW(widget_), activate);
      gtk_window_set_accept_focus(GTK_WINDOW(widget_), TRUE);
      gtk_widget_show(widget_);
      if (activate) PresentWindow(widget_, GDK_CURRENT_TIME);
      ShowShadow(true);
      // A grab asked for while the window was hidden could not start, as StartGrab needs a mapped
      // window; it is taken now.
      if (grab_wanted_) StartGrab();
    } else {
      // Only the grab itself ends. grab_wanted_ keeps its value, so the next Show takes the
      // pointer again unless GrabPointer(false) came in between.
      EndGrab();
      ShowShadow(false);
      gtk_widget_hide(widget_);
    }
  }

  void SetMinimized(bool minimized) override {
    if (!widget_) return;
    if (minimized) gtk_window_iconify(GTK_WINDOW(widget_));
    else gtk_window_deiconify(GTK_WINDOW(widget_));
    // The shadow is a top-level of its own and would stay on screen when its window is iconified.
    // Restoring a hidden window must not bring up a shadow alone.
    ShowShadow(!minimized && gtk_widget_get_visible(widget_));
  }

  void SetRect(const ui::UiRect& rect) override {
    // While OnConfigure passes on a rectangle that came from the window system, sending it back
    // would fight a running drag.
    if (!widget_ || applying_system_rect_) return;
    gtk_window_move(GTK_WINDOW(widget_), rect.left, rect.top);
    // GTK accepts no size below 1, so an empty rectangle still gives a 1x1 window.
    gtk_window_resize(GTK_WINDOW(widget_), std::max(1, rect.GetWidth()), std::max(1, rect.GetHeight()));
    UpdateInputShape(rect);
    PlaceShadow(rect);
    gtk_widget_queue_draw(widget_);
  }

  // The window takes its own reference to the picture, so ours is dropped. A null icon, or one
  // that cannot be decoded, clears the window's icon.
  void SetIcon(HICON icon) override {
    if (!widget_) return;
    GdkPixbuf* picture = icon ? DecodeIcon(*icon) : nullptr;
    gtk_window_set_icon(GTK_WINDOW(widget_), picture);
    if (picture) g_object_unref(picture);
  }

  void SetTitle(const std::u16string& title) override {
    if (widget_) gtk_window_set_title(GTK_WINDOW(widget_), os::Utf16ToUtf8(title).c_str());
  }

  // The plain style is ignored; only the extended one has an effect here.
  void SetStyles(DWORD, DWORD ex_style) override {
    if (!widget_) return;
    GtkWindow* gw = GTK_WINDOW(widget_);
    // Every kit window draws its own frame.
    gtk_window_set_decorated(gw, FALSE);
    gtk_window_set_keep_above(gw, (ex_style & WS_EX_TOPMOST) != 0);
    // WS_EX_TOOLWINDOW alone removes the taskbar button; together with WS_EX_APPWINDOW the button
    // stays.
    bool no_button = (ex_style & WS_EX_TOOLWINDOW) && !(ex_style & WS_EX_APPWINDOW);
    gtk_window_set_skip_taskbar_hint(gw, no_button);
    gtk_window_set_skip_pager_hint(gw, no_button);
  }

  // Takes client coordinates and only queues the area. The painting happens later in OnDraw, where
  // queued areas arrive merged into one clip.
  void Invalidate(const ui::UiRect& rect) override {
    if (!widget_ || rect.IsRectEmpty()) return;
    gtk_widget_queue_draw_area(widget_, rect.left, rect.top, rect.GetWidth(), rect.GetHeight());
  }

  // The order matters: ending the grab needs widget_, and the timer holds a raw pointer to this
  // object. The members are cleared before the GTK widget is destroyed, so a call arriving during
  // the destruction finds no widget and returns.
  void Destroy() override {
    if (!widget_) return;
    EndGrab();
    if (frame_timer_) g_source_remove(frame_timer_);
    frame_timer_ = 0;
    Backends().erase(hwnd_);
    // The editor goes while the container it was created in still exists.
    editor_->Destroy();
    if (shadow_) gtk_widget_destroy(shadow_);
    shadow_ = nullptr;
    GtkWidget* widget = widget_;
    widget_ = nullptr;
    fixed_ = nullptr;
    // Without this, signals sent during the destruction below would run the handlers on a
    // half-dismantled backend.
    g_signal_handlers_disconnect_by_data(widget, this);
    gtk_widget_destroy(widget);
    window_ = nullptr;
  }

  // Only a RichEdit gets the native editor. Any other control, and null, fails the cast and
  // detaches the editor if it was attached.
  void FocusChanged(ui::Control* focus) override {
    if (!widget_) return;
    auto* edit = dynamic_cast<ui::RichEdit*>(focus);
    if (edit) {
      editor_->Attach(edit);
    } else if (editor_->Current()) {
      editor_->Detach();
      // The keyboard goes back to the window itself, so that its keys reach
      // the kit again.
      gtk_window_set_focus(GTK_WINDOW(widget_), nullptr);
    }
    gtk_widget_queue_draw(widget_);
  }

  // Tells the kit whether the native editor handles a key itself. WM_CHAR is claimed when the
  // focus is the control being edited, since the editor enters its own text. For other messages
  // the editor decides by key, and a claim is noted in key_for_editor_, which OnKeyPress reads
  // once its dispatch returns.
  bool TakesKey(ui::Control* focus, UINT msg, WPARAM key) override {
    if (msg == WM_CHAR || focus != editor_->Current()) return msg == WM_CHAR && focus == editor_->Current();
    if (!editor_->TakesKey(static_cast<unsigned>(key))) return false;
    key_for_editor_ = true;
    return true;
  }

  void Raise() override {
    if (!widget_ || !gtk_widget_get_visible(widget_)) return;
    // During OnFocusIn the window system has just given this window the focus; presenting it again
    // would ask for what it already has.
    if (!in_focus_in_) {
      PresentWindow(widget_, gtk_get_current_event_time());
      ShowShadow(true);
      RaiseOwnedWindows();
    }
    // A native dialog open over the window (a message box) takes the
    // activation meant for it.
    if (native_modal_ && gtk_widget_get_visible(native_modal_))
      PresentWindow(native_modal_, gtk_get_current_event_time());
  }

  // Owned windows stay above their owner, and the windows they own above
  // them, as on Windows. A window manager keeps transient windows there;
  // without one, raising the owner would bury its open pop-ups and dialogs.
  void RaiseOwnedWindows() {
    if (!window_) return;
    // Together with RaiseWithoutActivation this walks down the ownership tree: for a main window
    // owning a dialog that owns a pop-up, the dialog is raised, then the pop-up, so each ends
    // above its owner.
    for (ui::Window* other : ui::Window::AllWindows()) {
      if (other == window_ || other->GetOwner() != window_->GetHWND() || !other->IsWindowVisible()) continue;
      if (auto* owned = dynamic_cast<GtkBackend*>(other->GetBackend())) owned->RaiseWithoutActivation();
    }
    // Raised after the owned windows, so that the native dialog ends on top of them.
    if (native_modal_ && gtk_widget_get_visible(native_modal_))
      if (GdkWindow* gdk = gtk_widget_get_window(native_modal_)) gdk_window_raise(gdk);
  }

  void RaiseWithoutActivation() override {
    if (!widget_ || !gtk_widget_get_visible(widget_)) return;
    // Shadow first, window second: each raise goes to the top, so the reverse order would lay the
    // shadow over the window.
    if (shadow_ && gtk_widget_get_window(shadow_)) gdk_window_raise(gtk_widget_get_window(shadow_));
    if (GdkWindow* gdk = gtk_widget_get_window(widget_)) gdk_window_raise(gdk);
    RaiseOwnedWindows();
  }

  void EnabledChanged(bool enabled) override {
    if (!widget_) return;
    // A tooltip up when a modal window opens goes with the hover state.
    gtk_widget_set_has_tooltip(widget_, enabled);
    // Makes GTK ask OnQueryTooltip again at once. That refuses for a disabled window, so a visible
    // tooltip goes away without waiting for the pointer to move.
    gtk_widget_trigger_tooltip_query(widget_);
    if (!enabled) on_sizing_edge_ = false;
  }

  // The dialog is only borrowed. Its owner has to pass null here before destroying it, as Raise
  // and RaiseOwnedWindows use the pointer.
  void SetNativeModal(GtkWidget* dialog) {
    native_modal_ = dialog;
    if (dialog) MarkAsKitWindow(dialog);
  }

  // Input on a native child of the window, before the child sees it; true
  // when the child must not get it.
  bool FilterChildInput(GdkEvent* event) {
    if (!Alive()) return false;
    // Only user input is held back; exposes, focus changes and the like have to reach the child in
    // any state.
    switch (event->type) {
      case GDK_MOTION_NOTIFY:
      case GDK_BUTTON_PRESS:
      case GDK_2BUTTON_PRESS:
      case GDK_3BUTTON_PRESS:
      case GDK_BUTTON_RELEASE:
      case GDK_SCROLL:
      case GDK_KEY_PRESS:
      case GDK_KEY_RELEASE:
      case GDK_TOUCH_BEGIN:
      case GDK_TOUCH_UPDATE:
      case GDK_TOUCH_END:
        break;
      default:
        return false;
    }
    if (!window_->IsEnabled()) {
      // A disabled window passes no input to its children, as on Windows; a
      // press brings its modal window forward instead.
      if (event->type == GDK_BUTTON_PRESS) window_->ActivateNow();
      return true;
    }
    // Motion and single presses are tested against the sizing edges. Releases, wheel, keys and
    // touches go straight to the child.
    if (event->type != GDK_MOTION_NOTIFY && event->type != GDK_BUTTON_PRESS) return false;
    double x_root = 0, y_root = 0;
    if (!gdk_event_get_root_coords(event, &x_root, &y_root)) return false;
    // Copied because Dispatch can destroy the window and this object; afterwards the handle is
    // checked first, before a member is read.
    HWND hwnd = hwnd_;
    LPARAM screen = PackPoint(static_cast<int>(x_root), static_cast<int>(y_root));
    LRESULT hit = window_->Dispatch(WM_NCHITTEST, 0, screen);
    if (!ui::Window::FromHWND(hwnd) || !widget_) return true;
    // The eight sizing codes are consecutive, from HTLEFT (10) to HTBOTTOMRIGHT (17), so a range
    // test covers them; HTCAPTION (2) falls outside.
    bool edge = hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
    GdkWindow* child_window = event->any.window;
    if (event->type == GDK_MOTION_NOTIFY) {
      // The window's sizing edges lie over its children too (a browser view
      // reaching the window's edge): there the pointer shows the edge.
      if (edge) {
        SetCursorOn(child_window, EdgeCursorName(hit));
        on_sizing_edge_ = true;
        return true;
      }
      // Reset just once, when the pointer leaves the edge. Doing it at each motion would keep
      // wiping out the cursor the child sets for itself; null makes its window inherit the
      // parent's.
      if (on_sizing_edge_) {
        on_sizing_edge_ = false;
        if (child_window) gdk_window_set_cursor(child_window, nullptr);
      }
      return false;
    }
    if (!edge || event->button.button != 1) return false;
    // The press will not reach OnButtonPress, so the activation it would have caused is done here.
    if (ui::GetForegroundKitWindow() != hwnd) {
      window_->ActivateNow();
      if (!ui::Window::FromHWND(hwnd) || !widget_) return true;
    }
    // Same order as in OnButtonPress: the kit hears of the press first, and the system drag starts
    // only if the window survived that.
    window_->Dispatch(WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), screen);
    if (ui::Window::FromHWND(hwnd) && widget_) BeginDrag(this, hit, &event->button);
    return true;
  }

  void GrabPointer(bool grab) override {
    // Remembered even when the grab cannot start now; Show uses it once the window is mapped.
    grab_wanted_ = grab;
    if (grab) StartGrab();
    else EndGrab();
  }

 private:
  // The handle check comes from the kit's side, window_ from ours: Destroy clears it while the kit
  // window may still be registered.
  bool Alive() const { return ui::Window::FromHWND(hwnd_) != nullptr && window_ != nullptr; }

  // Client coordinates from screen ones (events of child widgets and of a
  // grab arrive relative to other windows).
  void ToClient(double x_root, double y_root, int* x, int* y) const {
    // With the window's origin at (500, 300), the screen point (510, 320) becomes (10, 20). Before
    // the window is realized the origin stays (0, 0).
    int ox = 0, oy = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(widget_)) gdk_window_get_origin(gdk, &ox, &oy);
    *x = static_cast<int>(x_root) - ox;
    *y = static_cast<int>(y_root) - oy;
  }

  void StartGrab() {
    if (grabbed_ || !widget_ || !gtk_widget_get_mapped(widget_)) return;
    GdkWindow* gdk = gtk_widget_get_window(widget_);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget_));
    if (!gdk || !seat) return;
    // With owner_events FALSE, pointer events are reported to this window even over the program's
    // other windows. Their x and y are then of little use to other receivers, hence the
    // conversions from root coordinates.
    GdkGrabStatus status = gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr,
                                         nullptr, nullptr);
    // After a failure grabbed_ stays false, so EndGrab releases nothing; a later Show or
    // GrabPointer(true) tries again.
    grabbed_ = status == GDK_GRAB_SUCCESS;
    if (!grabbed_) logkit::Warn("window {}: the pointer grab failed ({})", os::Utf16ToUtf8(window_->GetTitle()),
                                static_cast<int>(status));
  }

  // Needs widget_ for the display, so Destroy calls it before clearing that member.
  void EndGrab() {
    if (!grabbed_ || !widget_) return;
    grabbed_ = false;
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(widget_)));
  }

  // Clicks in the margins of a layout shadow fall through to what lies
  // below, as they do on the shadow's own window on Windows.
  void UpdateInputShape(const ui::UiRect& rect) {
    if (!window_ || !window_->IsShadowAttached()) return;
    GdkWindow* gdk = gtk_widget_get_window(widget_);
    // The shape belongs to the GdkWindow, which exists only once realized; until then nothing is
    // set, and a later SetRect or OnConfigure applies it.
    if (!gdk) return;
    ui::UiRect s = window_->GetShadowCorner();
    // For a window of 800x600 with shadow margins of 10 on each side, input is taken in a 780x580
    // rectangle at (10, 10). The size is kept at 1 or more for windows smaller than their margins.
    cairo_rectangle_int_t inner{s.left, s.top, std::max(1, rect.GetWidth() - s.left - s.right),
                                std::max(1, rect.GetHeight() - s.top - s.bottom)};
    cairo_region_t* region = cairo_region_create_rectangle(&inner);
    gdk_window_input_shape_combine_region(gdk, region, 0, 0);
    cairo_region_destroy(region);
  }

  // The drop shadow of a shadow window lies in a window of its own around
  // it, below it and taking no input; the window's own margins stay empty.
  static constexpr int kDropShadow = 12;

  // Builds the shadow's window without showing it. It must take no activation and appear in no
  // taskbar, as to the user it is part of the window it surrounds.
  void MakeShadow() {
    shadow_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    MarkAsKitWindow(shadow_);
    GtkWindow* gw = GTK_WINDOW(shadow_);
    gtk_window_set_decorated(gw, FALSE);
    gtk_window_set_accept_focus(gw, FALSE);
    gtk_window_set_focus_on_map(gw, FALSE);
    gtk_window_set_skip_taskbar_hint(gw, TRUE);
    gtk_window_set_skip_pager_hint(gw, TRUE);
    gtk_widget_set_app_paintable(shadow_, TRUE);
    GdkScreen* screen = gtk_widget_get_screen(shadow_);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    if (visual && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(shadow_, visual);
      shadow_rgba_ = true;
    }
    g_signal_connect(shadow_, "draw", G_CALLBACK(OnDrawShadow), this);
    // An empty input region lets clicks through to what lies below. It can be set only when the
    // GdkWindow exists, hence in "realize" and not right here.
    g_signal_connect(shadow_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                       cairo_region_t* none = cairo_region_create();
                       gdk_window_input_shape_combine_region(gtk_widget_get_window(widget), none, 0, 0);
                       cairo_region_destroy(none);
                     }), nullptr);
  }

  void PlaceShadow(const ui::UiRect& rect) {
    if (!shadow_) return;
    // Unscaled, s is 12: a window at (100, 100) of 400x300 gets a shadow window at (88, 88) of
    // 424x324.
    int s = ui::DpiManager::GetInstance()->ScaleValue(kDropShadow);
    gtk_window_move(GTK_WINDOW(shadow_), rect.left - s, rect.top - s);
    gtk_window_resize(GTK_WINDOW(shadow_), std::max(1, rect.GetWidth() + 2 * s), std::max(1, rect.GetHeight() + 2 * s));
  }

  void ShowShadow(bool show) {
    if (!shadow_) return;
    if (!show) {
      gtk_widget_hide(shadow_);
      return;
    }
    // Placed before it is shown, as the window may have been given its rectangle long before.
    if (window_) PlaceShadow(window_->GetWindowRect());
    gtk_widget_show(shadow_);
    GdkWindow* below = gtk_widget_get_window(shadow_);
    GdkWindow* above = gtk_widget_get_window(widget_);
    // FALSE puts the shadow directly below its window. Raise calls this too, because presenting
    // the window moves it up alone and would leave the shadow behind other windows.
    if (below && above) gdk_window_restack(below, above, FALSE);
  }

  static gboolean OnDrawShadow(GtkWidget* widget, cairo_t* cr, GtkBackend* self) {
    int s = ui::DpiManager::GetInstance()->ScaleValue(kDropShadow);
    int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    cairo_save(cr);
    // SOURCE replaces pixels; the default operator would blend a transparent colour and so clear
    // nothing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (self->shadow_rgba_) cairo_set_source_rgba(cr, 0, 0, 0, 0);
    else cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
    CairoRenderContext render(cr);
    ui::UiSize round = self->window_ ? self->window_->GetRoundCorner() : ui::UiSize();
    // The inner rectangle is the area under the window itself: with s = 12 and a 424x324 surface,
    // it runs from (12, 12) to (412, 312).
    render.DrawShadow(ui::UiRect(s, s, w - s, h - s), ui::UiRect(s, s, s, s), round);
    return TRUE;
  }

  // Paints in layers: clear, layout shadow, then the control tree clipped to the rounded shape.
  // The native children come last, drawn by GTK after this returns.
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkBackend* self) {
    if (!self->Alive()) return FALSE;
    ui::Window* window = self->window_;
    ui::UiRect client = window->GetClientRect();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (self->rgba_) cairo_set_source_rgba(cr, 0, 0, 0, 0);
    else cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
    CairoRenderContext render(cr);
    // Equals the client area unless the window draws its shadow within its own margins.
    ui::UiRect inner = client;
    if (window->IsShadowAttached()) {
      inner.Deflate(window->GetShadowCorner());
      render.DrawShadow(inner, window->GetShadowCorner(), window->GetRoundCorner());
    }
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // Rounds the clip outwards, so that partly covered pixels are painted too: a right edge of
    // 100.2 becomes 101, and 100.0 stays 100.
    ui::UiRect paint(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 0.999),
                     static_cast<int>(y2 + 0.999));
    cairo_save(cr);
    ui::UiSize round = window->GetRoundCorner();
    // Skipped without an alpha channel, where the cut corners would show the white background.
    if (self->rgba_ && round.cx > 0 && round.cy > 0) {
      // Rounded corners cut the window's own drawing; the shadow stays.
      double rx = round.cx / 2.0, ry = round.cy / 2.0, x = inner.left, y = inner.top, w = inner.GetWidth(),
             h = inner.GetHeight();
      // The corner size is a full width and height, so 8 gives a radius of 4. Each corner is one
      // curve with both control points on the corner itself, which runs a little closer to it than
      // a true arc.
      cairo_new_path(cr);
      cairo_move_to(cr, x + rx, y);
      cairo_line_to(cr, x + w - rx, y);
      cairo_curve_to(cr, x + w, y, x + w, y, x + w, y + ry);
      cairo_line_to(cr, x + w, y + h - ry);
      cairo_curve_to(cr, x + w, y + h, x + w, y + h, x + w - rx, y + h);
      cairo_line_to(cr, x + rx, y + h);
      cairo_curve_to(cr, x, y + h, x, y + h, x, y + h - ry);
      cairo_line_to(cr, x, y + ry);
      cairo_curve_to(cr, x, y, x, y, x + rx, y);
      cairo_close_path(cr);
      cairo_clip(cr);
    }
    self->editor_->Sync();
    // The native widget shows this text itself; drawing it here too would show it twice.
    if (self->editor_->Current()) render.SetNativeTextRect(self->editor_->Current()->GetPos());
    if (ui::Box* root = window->GetRoot()) root->Paint(&render, paint);
    cairo_restore(cr);
    int next = render.NextFrameMs();
    // One single-shot timer at a time, however often the window is painted. A next frame due in 0
    // ms still waits 20, which limits animation to about 50 frames a second.
    if (next >= 0 && !self->frame_timer_) {
      self->frame_timer_ = g_timeout_add(std::max(next, 20), OnFrameTimer, self);
    }
    // FALSE lets GTK's own handler run, which draws the native children over the kit's controls.
    return FALSE;
  }

  static gboolean OnFrameTimer(gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    // Cleared before the redraw is queued: the source ends on return, so Destroy must not remove
    // it by this id, and OnDraw may only start the next timer when the id is 0.
    self->frame_timer_ = 0;
    if (self->widget_) gtk_widget_queue_draw(self->widget_);
    return G_SOURCE_REMOVE;
  }

  // Null means the code is no sizing edge; UpdateCursor then asks the controls instead.
  static const char* EdgeCursorName(LRESULT hit) {
    switch (hit) {
      case HTLEFT:
      case HTRIGHT:
        return "ew-resize";
      case HTTOP:
      case HTBOTTOM:
        return "ns-resize";
      case HTTOPLEFT:
      case HTBOTTOMRIGHT:
        return "nwse-resize";
      case HTTOPRIGHT:
      case HTBOTTOMLEFT:
        return "nesw-resize";
      default:
        return nullptr;
    }
  }

  // Sets the cursor on a child's GdkWindow and leaves cursor_name_ alone, as that tracks the
  // top-level's own cursor.
  void SetCursorOn(GdkWindow* gdk, const char* name) {
    if (!gdk) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget_), name);
    gdk_window_set_cursor(gdk, cursor);
    if (cursor) g_object_unref(cursor);
  }

  void UpdateCursor(int x, int y, LRESULT hit) {
    const char* name = EdgeCursorName(hit);
    if (!name) {
      name = "default";
        // Goes from the innermost control outwards and stops at the first that asks for a cursor,
        // so a plain label inside a control with the hand cursor shows the hand too.
        for (ui::Control* c = window_->FindControl(ui::CPoint(x, y)); c; c = c->GetParent()) {
          if (c->GetCursorType() == ui::kCursorHand) {
            name = "pointer";
            break;
          }
          if (c->GetCursorType() == ui::kCursorHandIbeam || dynamic_cast<ui::RichEdit*>(c)) {
            name = "text";
            break;
          }
        }
    }
    // Motion events come in great numbers; the cursor is created and set only when its name
    // changes.
    if (name == cursor_name_) return;
    cursor_name_ = name;
    GdkWindow* gdk = gtk_widget_get_window(widget_);
    if (!gdk) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget_), name);
    gdk_window_set_cursor(gdk, cursor);
    if (cursor) g_object_unref(cursor);
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, GtkBackend* self) {
    if (!self->Alive() || !self->window_->IsEnabled()) return FALSE;
    int x, y;
    self->ToClient(event->x_root, event->y_root, &x, &y);
    HWND hwnd = self->hwnd_;
    // As on Windows, the hit test takes screen coordinates and WM_MOUSEMOVE client ones. The test
    // runs on each motion because its result picks the cursor.
    LRESULT hit = self->window_->Dispatch(WM_NCHITTEST, 0, PackPoint(static_cast<int>(event->x_root),
                                                                     static_cast<int>(event->y_root)));
    if (!ui::Window::FromHWND(hwnd)) return TRUE;
    self->window_->Dispatch(WM_MOUSEMOVE, 0, PackPoint(x, y));
    if (ui::Window::FromHWND(hwnd) && self->widget_) self->UpdateCursor(x, y, hit);
    return FALSE;
  }

  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, GtkBackend* self) {
    // GDK_NOTIFY_INFERIOR means the pointer went into a child window, which still lies within this
    // one, so the hover state stays.
    if (!self->Alive() || event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    self->window_->Dispatch(WM_MOUSELEAVE, 0, 0);
    return FALSE;
  }

  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, GtkBackend* self) {
    if (!self->Alive()) return FALSE;
    HWND hwnd = self->hwnd_;
    ui::Window* window = self->window_;
    int x, y;
    self->ToClient(event->x_root, event->y_root, &x, &y);
    LPARAM point = PackPoint(x, y);
    // During a grab, presses beside the window arrive here as well. They neither activate nor
    // hit-test, but still reach the kit as WM_LBUTTONDOWN with a point outside the client area.
    bool inside = window->GetClientRect().IsPointIn(ui::CPoint(x, y));
    if (!window->IsEnabled()) {
      // No hit test and no input for a disabled window: a press brings its
      // modal window forward.
      if (event->type == GDK_BUTTON_PRESS) window->ActivateNow();
      return TRUE;
    }
    if (event->type == GDK_BUTTON_PRESS && inside && ui::GetForegroundKitWindow() != hwnd &&
        gtk_window_get_accept_focus(GTK_WINDOW(self->widget_))) {
      window->ActivateNow();
      if (!ui::Window::FromHWND(hwnd)) return TRUE;
    }
    if (event->button == 1) {
      // GTK sends the second ordinary press before GDK_2BUTTON_PRESS, so the kit gets
      // WM_LBUTTONDOWN twice and then WM_LBUTTONDBLCLK. The extra event of a triple click is
      // dropped below.
      if (event->type == GDK_2BUTTON_PRESS) {
        window->Dispatch(WM_LBUTTONDBLCLK, 0, point);
        return TRUE;
      }
      if (event->type != GDK_BUTTON_PRESS) return TRUE;
      if (inside) {
        LPARAM screen = PackPoint(static_cast<int>(event->x_root), static_cast<int>(event->y_root));
        LRESULT hit = window->Dispatch(WM_NCHITTEST, 0, screen);
        if (!ui::Window::FromHWND(hwnd)) return TRUE;
        // A press on the caption, an edge or another non-client part goes out as WM_NCLBUTTONDOWN,
        // and no WM_LBUTTONDOWN follows.
        if (hit != HTCLIENT && hit != HTNOWHERE) {
          window->Dispatch(WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), screen);
          if (!ui::Window::FromHWND(hwnd) || !self->widget_) return TRUE;
          BeginDrag(self, hit, event);
          return TRUE;
        }
      }
      window->Dispatch(WM_LBUTTONDOWN, 0, point);
      return TRUE;
    }
    if (event->button == 3) {
      window->Dispatch(event->type == GDK_2BUTTON_PRESS ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, 0, point);
      return TRUE;
    }
    return FALSE;
  }

  // Hands the move or resize over to the window system, whose new rectangles come back through
  // OnConfigure. Codes other than the caption and the edges start no drag.
  static void BeginDrag(GtkBackend* self, LRESULT hit, GdkEventButton* event) {
    GtkWindow* gw = GTK_WINDOW(self->widget_);
    int rx = static_cast<int>(event->x_root), ry = static_cast<int>(event->y_root);
    if (hit == HTCAPTION) {
      gtk_window_begin_move_drag(gw, static_cast<gint>(event->button), rx, ry, event->time);
      return;
    }
    GdkWindowEdge edge;
    switch (hit) {
      case HTLEFT: edge = GDK_WINDOW_EDGE_WEST; break;
      case HTRIGHT: edge = GDK_WINDOW_EDGE_EAST; break;
      case HTTOP: edge = GDK_WINDOW_EDGE_NORTH; break;
      case HTBOTTOM: edge = GDK_WINDOW_EDGE_SOUTH; break;
      case HTTOPLEFT: edge = GDK_WINDOW_EDGE_NORTH_WEST; break;
      case HTTOPRIGHT: edge = GDK_WINDOW_EDGE_NORTH_EAST; break;
      case HTBOTTOMLEFT: edge = GDK_WINDOW_EDGE_SOUTH_WEST; break;
      case HTBOTTOMRIGHT: edge = GDK_WINDOW_EDGE_SOUTH_EAST; break;
      default: return;
    }
    gtk_window_begin_resize_drag(gw, edge, static_cast<gint>(event->button), rx, ry, event->time);
  }

  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, GtkBackend* self) {
    if (!self->Alive()) return FALSE;
    HWND hwnd = self->hwnd_;
    int x, y;
    self->ToClient(event->x_root, event->y_root, &x, &y);
    if (event->button == 1) {
      self->window_->Dispatch(WM_LBUTTONUP, 0, PackPoint(x, y));
      return TRUE;
    }
    if (event->button == 3) {
      self->window_->Dispatch(WM_RBUTTONUP, 0, PackPoint(x, y));
      // Looked up again, as WM_RBUTTONUP may have destroyed the window. The menu message carries
      // screen coordinates, unlike the button message before it.
      if (ui::Window* window = ui::Window::FromHWND(hwnd)) {
        window->Dispatch(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                         PackPoint(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
      }
      return TRUE;
    }
    return FALSE;
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, GtkBackend* self) {
    if (!self->Alive()) return FALSE;
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP) delta = WHEEL_DELTA;
    else if (event->direction == GDK_SCROLL_DOWN) delta = -WHEEL_DELTA;
    else if (event->direction == GDK_SCROLL_SMOOTH) {
      // GDK counts downwards as positive, Windows upwards, hence the subtraction. The fraction is
      // carried over: with WHEEL_DELTA 120, steps of 0.004 add -0.48 each, so two send nothing and
      // the third reaches -1.44, sends -1 and keeps -0.44.
      self->scroll_rest_ -= event->delta_y * WHEEL_DELTA;
      delta = static_cast<int>(self->scroll_rest_);
      self->scroll_rest_ -= delta;
    }
    if (delta == 0) return TRUE;
    int x, y;
    self->ToClient(event->x_root, event->y_root, &x, &y);
    HWND hwnd = self->hwnd_;
    // Tells the kit where the pointer is before the wheel message comes, which itself carries
    // screen coordinates.
    self->window_->Dispatch(WM_MOUSEMOVE, 0, PackPoint(x, y));
    if (ui::Window* window = ui::Window::FromHWND(hwnd)) {
      // The delta goes into the high word as 16 bits: -120 is 0xFF88 and gives 0xFF880000. Going
      // through WORD keeps the sign from spreading into the bits above.
      window->Dispatch(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(static_cast<short>(delta))) << 16,
                       PackPoint(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
    }
    return TRUE;
  }

  // The keyboard focus is in a native child other than the kit's editor (a
  // browser view): its keys are its own, not the window's messages.
  bool NativeChildHasFocus() const {
    GtkWidget* focus = widget_ ? gtk_window_get_focus(GTK_WINDOW(widget_)) : nullptr;
    if (!focus || !gtk_widget_is_ancestor(focus, fixed_)) return false;
    GtkWidget* editor = editor_->Widget();
    // The focus may be in a widget inside the editor's own, which counts as the editor. Without an
    // editor widget, any focused child is a foreign one.
    return !editor || (focus != editor && !gtk_widget_is_ancestor(focus, editor));
  }

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, GtkBackend* self) {
    if (!self->Alive()) return FALSE;
    // A disabled window takes no keys, nor do its children (a browser view
    // that had the focus when a modal window opened).
    if (!self->window_->IsEnabled()) return TRUE;
    // Alt+F4 closes the window wherever its focus is, a browser view included.
    if (event->keyval == GDK_KEY_F4 && (event->state & GDK_MOD1_MASK)) {
      // Posted rather than dispatched, so the closing runs after this handler has returned.
      // OnDelete does the same.
      PostMessageW(self->hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
      return TRUE;
    }
    // FALSE lets GTK carry the key on to the focused child.
    if (self->NativeChildHasFocus()) return FALSE;
    HWND hwnd = self->hwnd_;
    UINT vk = VirtualKeyOf(event->keyval);
    // Reset before the dispatch, since TakesKey sets it when the editor claims this key; a value
    // left from an earlier key would send this one to the editor too.
    self->key_for_editor_ = false;
    if (vk) self->window_->Dispatch(WM_KEYDOWN, vk, 0);
    if (!ui::Window::FromHWND(hwnd) || !self->widget_) return TRUE;
    // FALSE passes the key to the native editor. Keys without a virtual key code go there as well
    // while editing, as the kit has no message for them.
    if (self->key_for_editor_ || (!vk && self->editor_->Current())) return FALSE;
    gunichar ch = gdk_keyval_to_unicode(event->keyval);
    // Control characters below 0x20 make no WM_CHAR here, nor do keys pressed with Ctrl.
    // Characters from 0x10000 up do not fit into a single UTF-16 unit.
    if (ch >= 0x20 && ch < 0x10000 && !(event->state & GDK_CONTROL_MASK) && !self->editor_->Current()) {
      self->window_->Dispatch(WM_CHAR, ch, 0);
    }
    return TRUE;
  }

  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, GtkBackend* self) {
    if (!self->Alive()) return FALSE;
    if (!self->window_->IsEnabled()) return TRUE;
    if (self->NativeChildHasFocus()) return FALSE;
    UINT vk = VirtualKeyOf(event->keyval);
    // While a control is being edited the release belongs to the native editor, and the kit gets
    // no WM_KEYUP for it.
    bool editing = self->editor_->Current() != nullptr;
    if (vk && !editing) self->window_->Dispatch(WM_KEYUP, vk, 0);
    return editing ? FALSE : TRUE;
  }

  static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, GtkBackend* self) {
    if (!self->Alive()) return FALSE;
    // Read by Raise, which then does not present the window again. It is cleared only if the
    // window outlived the activation, as this object may otherwise be gone.
    self->in_focus_in_ = true;
    HWND hwnd = self->hwnd_;
    self->window_->ActivateNow();
    if (ui::Window::FromHWND(hwnd)) self->in_focus_in_ = false;
    return FALSE;
  }

  static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, GtkBackend* self) {
    if (!self->Alive()) return FALSE;
    // If the kit has already made another window the foreground one, there is no activation left
    // to take away.
    if (ui::GetForegroundKitWindow() != self->hwnd_) return FALSE;
    // The focus may only be passing through another window of ours: a pop-up
    // shown with activation, after which its owner takes the activation back
    // (the window system reports that later than the kit did it). The
    // activation is gone only when, once those reports are in, none of our
    // windows has the focus. A window manager's grab for a move or resize
    // (a press on the caption) is no loss either: GTK reports the window
    // inactive until the grab ends, but the server's focus stays in it, as a
    // press on the caption leaves a window active on Windows.
    g_idle_add(
        +[](gpointer data) -> gboolean {
          // The handle is passed instead of the backend, which may be destroyed before the idle
          // call runs; a stale handle simply is not found in the map.
          HWND hwnd = static_cast<HWND>(data);
          if (ui::GetForegroundKitWindow() != hwnd || !Backends().count(hwnd)) return G_SOURCE_REMOVE;
          GtkWidget* focused = TopLevelWithServerFocus(gdk_display_get_default());
          for (const auto& [other, backend] : Backends())
            if (backend->widget_ && (gtk_window_is_active(GTK_WINDOW(backend->widget_)) || backend->widget_ == focused))
              return G_SOURCE_REMOVE;
          ui::ClearForegroundKitWindow();
          return G_SOURCE_REMOVE;
        },
        self->hwnd_);
    return FALSE;
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, GtkBackend* self) {
    if (!self->Alive()) return FALSE;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(self->widget_), &x, &y);
    ui::UiRect rect(x, y, x + event->width, y + event->height);
    // Also the end of the echo from SetRect: the window system confirms the rectangle the kit
    // already has.
    if (rect == self->window_->GetWindowRect()) return FALSE;
    // The window system moved or sized the window (a drag, the user): the
    // kit follows without telling the window system again.
    self->applying_system_rect_ = true;
    self->window_->SetPos(rect, false, SWP_NOZORDER | SWP_NOACTIVATE, nullptr, true);
    self->applying_system_rect_ = false;
    // SetRect, if reached from SetPos, returned early because of the flag, so the input shape and
    // the shadow are brought up to date here.
    self->UpdateInputShape(rect);
    self->PlaceShadow(rect);
    return FALSE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkBackend* self) {
    PostMessageW(self->hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    // TRUE stops GTK from destroying the widget on its own; whether the window closes is left to
    // the kit's handling of SC_CLOSE.
    return TRUE;
  }

  static gboolean OnQueryTooltip(GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip, GtkBackend* self) {
    if (!self->Alive() || !self->window_->IsEnabled()) return FALSE;
    // The innermost control with a text wins, so a child without one shows its parent's tooltip.
    for (ui::Control* c = self->window_->FindControl(ui::CPoint(x, y)); c; c = c->GetParent()) {
      std::u16string text = c->GetToolTipText();
      if (text.empty()) continue;
      gtk_tooltip_set_text(tooltip, os::Utf16ToUtf8(text).c_str());
      ui::UiRect r = c->GetPos();
      GdkRectangle area{r.left, r.top, r.GetWidth(), r.GetHeight()};
      // Ties the tooltip to this control's rectangle, so GTK asks again when the pointer leaves
      // it.
      gtk_tooltip_set_tip_area(tooltip, &area);
      return TRUE;
    }
    return FALSE;
  }

  // Null after Destroy, even if this object lives on.
  ui::Window* window_;
  HWND hwnd_;
  GtkWidget* widget_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* shadow_ = nullptr;
  bool shadow_rgba_ = false;
  std::unique_ptr<NativeEditor> editor_;
  // Both rgba flags say that the surface really has a usable alpha channel, not merely that one
  // was wished for.
  bool rgba_ = false;
  bool applying_system_rect_ = false;
  bool in_focus_in_ = false;
  bool key_for_editor_ = false;
  // What the kit asked for, while grabbed_ is what the display granted; they differ while the
  // window is hidden or after a failed grab.
  bool grab_wanted_ = false;
  bool grabbed_ = false;
  bool on_sizing_edge_ = false;
  GtkWidget* native_modal_ = nullptr;
  // The part of smooth scrolling not yet sent, less than one unit of wheel delta.
  double scroll_rest_ = 0;
  guint frame_timer_ = 0;
  std::string cursor_name_ = "default";
};

// Answers the kit's questions about the screen as a whole and makes a backend for each window it
// is asked for; it keeps no state.
class GtkWindowSystem : public ui::WindowSystem {
 public:
  std::unique_ptr<ui::WindowBackend> CreateBackend(ui::Window* window) override {
    return std::make_unique<GtkBackend>(window);
  }

  ui::UiRect WorkArea(const ui::CPoint& point) override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, point.x, point.y);
    // Falls back from the monitor at the point to the primary one, then the first. GDK can report
    // no primary monitor, so the last step is needed; with no monitor at all a fixed rectangle is
    // returned.
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return ui::UiRect(0, 0, 1920, 1040);
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // GDK gives a position and a size, the kit wants edges: x 1920 with width 1920 becomes left
    // 1920, right 3840.
    return ui::UiRect(area.x, area.y, area.x + area.width, area.y + area.height);
  }

  ui::CPoint CursorPos() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // Without a display, seat or pointer device the answer is a default point, not an error.
    if (!pointer) return ui::CPoint();
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return ui::CPoint(x, y);
  }

  int Dpi() override {
    GdkScreen* screen = gdk_screen_get_default();
    double resolution = screen ? gdk_screen_get_resolution(screen) : -1;
    // GDK reports -1 when no resolution is set, which gives 96, the unscaled value on Windows.
    // Others are rounded to the nearest whole number, 143.7 to 144.
    return resolution > 0 ? static_cast<int>(resolution + 0.5) : 96;
  }
};

// Doubles as the flag for being installed; the two measurers are set together with it.
GtkWindowSystem* installed = nullptr;
PangoTextMeasurer* measurer = nullptr;
CachedImageMeasurer* image_measurer = nullptr;

}  // namespace

// May be called repeatedly. gtk_init_check reports a missing display as false, where gtk_init
// would end the program, so the caller can go on without windows.
bool InstallGtkWindowSystem() {
  if (installed) return true;
  if (!gtk_init_check(nullptr, nullptr)) {
    logkit::Warn("no display: kit windows are not shown");
    return false;
  }
  installed = new GtkWindowSystem();
  measurer = new PangoTextMeasurer();
  image_measurer = new CachedImageMeasurer();
  ui::SetWindowSystem(installed);
  ui::SetTextMeasurer(measurer);
  ui::SetImageMeasurer(image_measurer);
  return true;
}

// The kit's pointers are cleared first, so it asks for nothing more here. The map of backends is
// left alone, and GtkWindowOf and its neighbours keep working for windows that still exist.
void UninstallGtkWindowSystem() {
  if (!installed) return;
  ui::SetWindowSystem(nullptr);
  ui::SetTextMeasurer(nullptr);
  ui::SetImageMeasurer(nullptr);
  ImageCache::Clear();
  // Backends made by this system may still live in windows; the system
  // objects stay allocated for them.
  installed = nullptr;
}

bool IsGtkWindowSystemInstalled() { return installed != nullptr; }

// Null for a handle without a backend; the constructor relies on that for windows that have no
// owner. The widget stays the backend's and is gone after Destroy.
GtkWidget* GtkWindowOf(HWND hwnd) {
  auto it = Backends().find(hwnd);
  return it == Backends().end() ? nullptr : it->second->widget();
}

// The place to put native children, such as a browser view. Like the window widget, it is
// borrowed.
GtkWidget* NativeContainerOf(HWND hwnd) {
  auto it = Backends().find(hwnd);
  return it == Backends().end() ? nullptr : it->second->container();
}

// Finds the backend through the child's top-level widget. The loop is left with the filter's
// answer at once, because filtering can destroy a window and erase its map entry, after which the
// iteration could not go on.
bool FilterNativeChildInput(GtkWidget* child, GdkEvent* event) {
  GtkWidget* top = child ? gtk_widget_get_toplevel(child) : nullptr;
  for (auto& [hwnd, backend] : Backends())
    if (backend->widget() && backend->widget() == top) return backend->FilterChildInput(event);
  return false;
}

// An owner without a backend is ignored. Passing null as the dialog ends the link.
void SetNativeModal(HWND owner, GtkWidget* dialog) {
  auto it = Backends().find(owner);
  if (it != Backends().end()) it->second->SetNativeModal(dialog);
}

// Brings the screen up to date before returning: queued areas are painted now instead of in the
// next frame, the display is synchronised, and pending events are worked off. Those events run
// ordinary handlers, so a caller must expect windows to have changed or gone afterwards.
void FlushDrawing() {
  for (auto& [hwnd, backend] : Backends()) {
    if (GtkWidget* widget = backend->widget()) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_process_updates(gdk, TRUE);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
  }
  // Waits until the display server has handled the requests sent so far, so that events they cause
  // are already queued for the loop below.
  gdk_display_sync(gdk_display_get_default());
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace uigtk
