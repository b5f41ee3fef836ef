/*
 * Registers the program's main window and answers the messages sent to it, mostly by writing them
 * to the log. StandInMainWindow owns the window handle, while its Host receives the calls and
 * moves message handling to the UI thread. Tasks hold the Host by shared pointer, so it can
 * outlive its owner; Detach then cuts the link back. The Host's lock guards that link together
 * with the styles and the visible flag.
 */
#include "cef/stand_in_main_window.h"

#include <future>
#include <mutex>

#include "browser/cef_manager.h"
#include "cef/program_identity.h"
#include "foundation/handover.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/os/window_host.h"
#include "platform/ui/base/framework_thread.h"

namespace {

constexpr UINT kWmClose = 0x0010;

std::string Utf8(const std::u16string& text) { return os::Utf16ToUtf8(text); }

}  // namespace

// Messages run on the UI thread (kUiThreadId), in the order they came.
class StandInMainWindow::Host : public os::WindowHost, public std::enable_shared_from_this<StandInMainWindow::Host> {
 public:
  explicit Host(StandInMainWindow* owner) : owner_(owner) {}

  // Called from the owner's destructor. Messages still queued keep the Host alive and may run
  // later, so the pointer to the owner has to be cleared.
  void Detach() {
    std::lock_guard<std::mutex> guard(lock_);
    owner_ = nullptr;
  }

  bool Post(UINT message, WPARAM wparam, LPARAM lparam) override {
    // The task shares ownership of the Host, so the message can still be handled after the window
    // object has dropped its reference. This needs a Host held by a shared_ptr, as Create makes
    // it.
    auto self = shared_from_this();
    return nbase::ThreadManager::PostTask(kUiThreadId, [self, message, wparam, lparam] {
      self->Handle(message, wparam, lparam);
    });
  }

  LRESULT Deliver(UINT message, WPARAM wparam, LPARAM lparam) override {
    // On the UI thread the message is handled directly: queueing it and waiting would block the
    // very thread that has to run the task.
    if (nbase::ThreadManager::IsOnThread(kUiThreadId)) return Handle(message, wparam, lparam);
    auto self = shared_from_this();
    auto done = std::make_shared<std::promise<LRESULT>>();
    auto result = done->get_future();
    if (!nbase::ThreadManager::PostUrgentTask(kUiThreadId, [self, done, message, wparam, lparam] {
          done->set_value(self->Handle(message, wparam, lparam));
        }))
      return 0;
    try {
      return result.get();
    } catch (const std::future_error&) {
      return 0;  // the UI loop ended before it was handled
    }
  }

  LONG GetLong(int index) override {
    std::lock_guard<std::mutex> guard(lock_);
    return index == GWL_EXSTYLE ? ex_style_ : index == GWL_STYLE ? style_ : 0;
  }
  LONG SetLong(int index, LONG value) override {
    std::lock_guard<std::mutex> guard(lock_);
    LONG* field = index == GWL_EXSTYLE ? &ex_style_ : index == GWL_STYLE ? &style_ : nullptr;
    // An index other than the two styles stores nothing and returns 0, which a caller cannot tell
    // from an old value of 0.
    if (!field) return 0;
    LONG old = *field;
    *field = value;
    if (index == GWL_EXSTYLE) logkit::Info("main window: extended style {:#x}", static_cast<unsigned>(value));
    return old;
  }
  BOOL Show(int command) override {
    std::lock_guard<std::mutex> guard(lock_);
    // The result is the visibility before the call, as with ShowWindow. Any command except SW_HIDE
    // counts as visible, including one that minimises.
    BOOL was_visible = visible_ ? TRUE : FALSE;
    visible_ = command != SW_HIDE;
    logkit::Info("main window: show {}", command);
    return was_visible;
  }
  BOOL SetForeground() override {
    logkit::Info("main window: foreground");
    return TRUE;
  }
  BOOL SetPos(HWND insert_after, int x, int y, int cx, int cy, UINT flags) override {
    logkit::Info("main window: position {} {},{} {}x{} flags {:#x}", reinterpret_cast<LONG_PTR>(insert_after), x, y,
                 cx, cy, flags);
    return TRUE;
  }


 private:
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case UM_HANDOVER_SHARED_MEMORY:
        OnSharedMemoryHandover(wparam);
        return 0;
      case UM_OPEN_PAGE:
        logkit::Info("main window: UM_OPEN_PAGE {} {}", wparam, lparam);
        return 0;
      case kWmClose:
        Close();
        return 0;
      default:
        logkit::Debug("main window: message {} {} {}", message, wparam, lparam);
        return 0;
    }
  }

  // Kind 1 is read at once on the UI thread; kind 2 is passed to the background thread. In both
  // cases the text is fetched by the receiver, as the message carries only the kind.
  void OnSharedMemoryHandover(WPARAM kind) {
    if (kind == 1) {
      std::u16string text = TakeHandOverText(kUrlSharedMemory);
      logkit::Info("main window: UM_HANDOVER_SHARED_MEMORY 1 {}", Utf8(text));
      return;
    }
    if (kind == 2) {
      // The engine's completion is handled on the background thread, which
      // reads the block itself.
      nbase::ThreadManager::PostTask(kMiscThreadId, [] {
        std::u16string text = TakeHandOverText(kGidSharedMemory);
        logkit::Info("main window: UM_HANDOVER_SHARED_MEMORY 2 {}", Utf8(text));
      });
      return;
    }
    logkit::Warn("main window: UM_HANDOVER_SHARED_MEMORY with unknown kind {}", kind);
  }

  void Close() {
    logkit::Info("main window: close");
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Detach takes the same lock, so it waits until this Destroy has returned. With the owner
      // already detached, only the quit request below remains.
      if (owner_) owner_->Destroy();
    }
    CefManager::GetInstance()->PostQuitMessage(0);
  }

  std::mutex lock_;
  StandInMainWindow* owner_;
  LONG style_ = 0x00CE0000;
  LONG ex_style_ = 0;
  bool visible_ = false;
};

StandInMainWindow::StandInMainWindow(std::u16string command_text) : command_text_(std::move(command_text)) {}

StandInMainWindow::~StandInMainWindow() {
  // The window is unregistered first and the Host detached afterwards, so owner_ stays valid while
  // the handle is being given up.
  Destroy();
  if (host_) host_->Detach();
}

HWND StandInMainWindow::Create(const std::u16string& caption) {
  // The Host must exist before the registration, which takes it as the receiver of the window's
  // calls.
  host_ = std::make_shared<Host>(this);
  hwnd_ = os::RegisterWindow(host_, {kMainWindowClass, caption, false, true});
  if (!hwnd_) {
    logkit::Error("main window: cannot be registered");
    return nullptr;
  }
  logkit::Info("main window: ready, command text \"{}\"", Utf8(command_text_));
  return hwnd_;
}

void StandInMainWindow::Destroy() {
  // hwnd_ also tells whether the window is registered. After WM_CLOSE has destroyed it, the
  // destructor's second call ends here.
  if (!hwnd_) return;
  os::UnregisterWindow(hwnd_);
  hwnd_ = nullptr;
}
