// The windowed browser control: its browser is a native child of the kit
// window, kept at the control's rectangle and following its visibility.
#include "browser/cef_control.h"

#include "browser/native_view_host.h"
#include "browser/ui_tasks.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/win_defs.h"
#include "platform/ui/window/window.h"

namespace ui {
namespace {

constexpr unsigned long kChildStyle = 0x56010000;     // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP
constexpr unsigned long kDevToolsStyle = 0x16CF0000;  // WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE
constexpr int kUseDefault = static_cast<int>(0x80000000);  // CW_USEDEFAULT

// Keeps the window from painting over the native browser child; the existing style bits are read
// first and kept.
void AddClipStyles(Window* window) {
  if (!window || !window->GetHWND()) return;
  HWND hwnd = window->GetHWND();
  SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

}  // namespace

// CloseBrowser(true) closes without letting the page's unload prompt hold it up. The browser has
// to be fetched before the handler is dropped, as the handler is the way to it.
CefNativeControl::~CefNativeControl() {
  if (browser_handler_) {
    if (CefRefPtr<CefBrowser> browser = browser_handler_->GetBrowser()) browser->GetHost()->CloseBrowser(true);
    // Events in flight, and the after-created step of a browser still being
    // made, must not reach this control any more.
    browser_handler_->SetHandlerDelegate(nullptr);
  }
  js_bridge_.reset();
  browser_handler_ = nullptr;
}

// A browser window that already exists has to move to the new parent, or it would stay inside the
// old window. Before creation there is no handle and only the styles are set.
void CefNativeControl::SetWindow(Window* window, Box* parent, bool bInit) {
  if (HWND child = GetWindowHandle(); child && window)
    browser::NativeViewHost::Get().SetParent(child, window->GetHWND());
  AddClipStyles(window);
  Control::SetWindow(window, parent, bInit && parent != nullptr);
}

// The handler check lets Init run again without asking for a second browser.
void CefNativeControl::Init() {
  if (!browser_handler_) {
    AddClipStyles(GetWindow());
    browser_handler_ = new BrowserHandler();
    // The delegate is set before creation starts, so that the control gets the new browser's
    // events from the first one.
    browser_handler_->SetHandlerDelegate(this);
    EnsureBrowser();
  }
  if (!js_bridge_) js_bridge_ = std::make_shared<CefJSBridge>();
  Control::Init();
}

// Does nothing without a handler or a window, or once a browser exists. Creation is asynchronous,
// so GetBrowser() can still be null after this returns; code that needs the browser has to wait
// for it, as ShowDevTools does.
void CefNativeControl::EnsureBrowser() {
  if (!browser_handler_ || browser_handler_->GetBrowser() || !GetWindow()) return;
  CefWindowInfo info;
  UiRect rect = GetPos();
  info.SetAsChild(GetWindow()->GetHWND(), RECT{rect.left, rect.top, rect.right, rect.bottom});
  // SetAsChild writes a style as well, so this assignment has to follow it.
  info.style = kChildStyle;
  CefBrowserHost::CreateBrowser(info, browser_handler_.get(), CefString(), CefBrowserSettings(), nullptr, nullptr);
}

void CefNativeControl::SetPos(UiRect rect) {
  Control::SetPos(rect);
  if (HWND child = GetWindowHandle()) {
    // A hidden control keeps its view shrunk; the size comes back with the
    // first position change after it is shown again.
    UiRect r = GetPos();
    // For a rectangle of 100, 50, 900, 650 a shown control gives its view 800 by 600 at 100, 50; a
    // hidden one gives it 0 by 0 at the same place.
    bool shown = IsVisible();
    browser::NativeViewHost::Get().SetWindowPos(child, r.left, r.top, shown ? r.right - r.left : 0,
                                                shown ? r.bottom - r.top : 0);
  }
}

// Asks IsVisible() instead of taking the setters' argument, so both setters call the base class
// first to have the new state stored. Without a browser window there is nothing to do.
void CefNativeControl::ApplyVisibility() {
  HWND child = GetWindowHandle();
  if (!child) return;
  if (IsVisible())
    browser::NativeViewHost::Get().Show(child);
  else
    browser::NativeViewHost::Get().Shrink(child);
}

void CefNativeControl::SetVisible(bool visible) {
  Control::SetVisible(visible);
  ApplyVisibility();
}

void CefNativeControl::SetInternVisible(bool visible) {
  Control::SetInternVisible(visible);
  ApplyVisibility();
}

// The browser child keeps a focus state of its own, so the control's focus changes are passed on
// to it. The base class gets the message in either case.
void CefNativeControl::HandleMessage(EventArgs& msg) {
  CefRefPtr<CefBrowser> browser = browser_handler_ ? browser_handler_->GetBrowser() : nullptr;
  if (browser && msg.Type == kEventSetFocus) browser->GetHost()->SetFocus(true);
  if (browser && msg.Type == kEventKillFocus) browser->GetHost()->SetFocus(false);
  Control::HandleMessage(msg);
}

// True can also mean that the tools will open later, when the browser is still being made.
bool CefNativeControl::ShowDevTools() {
  if (devtool_attached_) return true;
  if (!browser_handler_) return false;
  CefRefPtr<CefBrowser> browser = browser_handler_->GetBrowser();
  if (!browser) {
    // Waits for the browser, then posts once more so that the tools open after the creation step
    // has finished and not inside it. Both callbacks are weak, so neither runs once the control is
    // destroyed.
    browser_handler_->AddAfterCreateTask(ToWeakCallback([this]() {
      browser::PostUiTask(ToWeakCallback([this]() { ShowDevTools(); }));
    }));
    return true;
  }
  CefWindowInfo info;
  info.parent_window = nullptr;
  CefString(&info.window_name) = std::string("cef_devtools");
  info.style = kDevToolsStyle;
  info.x = kUseDefault;
  info.y = kUseDefault;
  info.width = 900;
  info.height = 700;
  // The tools get a handler of their own with no delegate, so their window's events do not reach
  // this control as if they came from the page.
  CefRefPtr<BrowserHandler> tools_client = new BrowserHandler();
  browser->GetHost()->ShowDevTools(info, tools_client.get(), CefBrowserSettings(), POINT{0, 0});
  // Set before the callback runs, so a ShowDevTools call made from inside it returns at once.
  devtool_attached_ = true;
  if (cb_devtool_visible_change_) cb_devtool_visible_change_(true);
  return true;
}

// Null tells the caller that the class name is not one made here.
Control* CreateCefControl(const std::u16string& class_name) {
  return class_name == u"CefControl" ? new CefNativeControl() : nullptr;
}

}  // namespace ui
