// How long the UI thread stalls while the installed-programs scan and five
// catalogue downloads run: a timer on the kit's UI thread fires every 10 ms
// and measures how late it comes; the download manager's progress messages
// reach a window of the UI thread and are handed to the task lists there, as
// the main window does. The yardstick is the same timer on the idle thread.
//
//   cmake --build build --target bench_ui_stall && build/bench/bench_ui_stall [--size-mb N] [--runs N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "bench/download_world.h"
#include "cef/common/window_messages.h"
#include "cef/downloads/download_task_mgr.h"
#include "cef/installed/install_ravuzuz.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/os/window_host.h"
#include "platform/ui/base/framework_thread.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTickMs = 10;
constexpr int kDownloads = 5;

// The UI thread's timer: re-arms itself every tick and keeps the worst
// lateness seen since the last Reset. A tick armed before the Reset does
// not count: the benchmark's own work on the UI thread before the Reset
// (its clean-up) would show as a stall of what it measures.
class LatenessTimer {
 public:
  void Start() { Arm(); }
  void Stop() { stopped_ = true; }
  void Reset() {
    worst_ms_ = 0;
    ++generation_;
  }
  double worst_ms() const { return worst_ms_; }

 private:
  void Arm() {
    due_ = Clock::now() + std::chrono::milliseconds(kTickMs);
    armed_in_ = generation_;
    nbase::ThreadManager::PostDelayedTask(0, [this] { Fire(); }, nbase::TimeDelta::FromMilliseconds(kTickMs));
  }
  void Fire() {
    double late = std::chrono::duration<double, std::milli>(Clock::now() - due_).count();
    if (armed_in_ == generation_) worst_ms_ = std::max(worst_ms_, late);
    if (!stopped_) Arm();
  }
  Clock::time_point due_;
  double worst_ms_ = 0;
  unsigned generation_ = 0;
  unsigned armed_in_ = 0;
  bool stopped_ = false;
};

// The window the download manager reports to: each message is handled on
// the UI thread, the progress handed to the task lists as the main window
// does.
class UiThreadWindow {
 public:
  explicit UiThreadWindow(CDownLoadTaskMgr& manager) : host_(std::make_shared<Host>(manager)) {
    window_ = os::RegisterWindow(host_, {u"BenchWindow", u"", false, false});
  }
  ~UiThreadWindow() {
    os::UnregisterWindow(window_);
    host_->manager = nullptr;  // reports still queued find no task lists
  }
  HWND hwnd() const { return window_; }
  int finished() const { return host_->finished.load(); }

 private:
  struct Host : os::WindowHost, std::enable_shared_from_this<Host> {
    explicit Host(CDownLoadTaskMgr& m) : manager(&m) {}
    bool Post(UINT message, WPARAM wparam, LPARAM lparam) override {
      if (message != UM_DOWNLOAD_PROGRESS) return true;
      nbase::ThreadManager::PostTask(0, [self = shared_from_this(), wparam, lparam] {
        std::unique_ptr<std::u16string> text(reinterpret_cast<std::u16string*>(wparam));
        if (self->manager) self->manager->UpdateState(*text, static_cast<std::uint64_t>(lparam));
        if (text->find(u"\"state\":2") != std::u16string::npos || text->find(u"\"state\":6") != std::u16string::npos)
          ++self->finished;
      });
      return true;
    }
    LRESULT Deliver(UINT, WPARAM, LPARAM) override { return 0; }
    LONG GetLong(int) override { return 0; }
    LONG SetLong(int, LONG) override { return 0; }
    BOOL Show(int) override { return FALSE; }
    BOOL SetForeground() override { return FALSE; }
    BOOL SetPos(HWND, int, int, int, int, UINT) override { return FALSE; }
    CDownLoadTaskMgr* manager;  // on the UI thread only
    std::atomic<int> finished{0};
  };
  std::shared_ptr<Host> host_;
  HWND window_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  long size_mb = 200;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--size-mb") size_mb = std::stol(argv[i + 1]);
    if (arg == "--runs") runs = std::stoi(argv[i + 1]);
  }
  bench::DownloadWorld world(size_mb);
  if (!world.ready()) {
    std::fprintf(stderr, "the catalogue server did not start\n");
    return 1;
  }
  bench::AddUninstallEntries(1000);
  std::string url = world.big_file_url();
  const std::string& folder = world.download_folder();

  std::printf("UI thread timer every %d ms; scan of 1,000 entries and %d downloads of %ld MB at once\n", kTickMs,
              kDownloads, size_mb);
  testsupport::RunOnUiThread([&] {
    LatenessTimer timer;
    timer.Start();
    for (int run = 0; run < runs; ++run) {
      // The yardstick: the same timer with nothing else running.
      timer.Reset();
      testsupport::RunLoopFor(3000);
      double idle = timer.worst_ms();

      CDownLoadTaskMgr manager(u"C:\\bench\\downloadlist.dat");
      UiThreadWindow window(manager);
      manager.SetNotifyWindow(window.hwnd());
      // The last run's files go first, and the disk settles, before anything counts.
      for (int i = 0; i < kDownloads; ++i) std::filesystem::remove(folder + "/stall" + std::to_string(i) + ".zip");
      ::sync();
      testsupport::RunLoopFor(1000);
      std::atomic<bool> scanned{false};
      timer.Reset();
      std::thread scan([&] {
        CInstallRavuZuz::GetInstance()->Scan();
        scanned = true;
      });
      for (int i = 0; i < kDownloads; ++i) {
        std::string json = "{\"softid\":" + std::to_string(800 + i) + ",\"filename\":\"stall" + std::to_string(i) +
                           ".zip\",\"softname\":\"bench\",\"downurl\":\"" + url + "\"}";
        manager.AddTask(os::Utf8ToUtf16(json));
      }
      bool done = testsupport::RunLoopUntil(
          [&] { return scanned && window.finished() >= kDownloads && manager.ThreadCount() == 0; }, 600000);
      double loaded = timer.worst_ms();
      scan.join();
      if (!done) std::fprintf(stderr, "run %d did not finish\n", run + 1);
      std::printf("run %d: longest stall %.1f ms under load, %.1f ms idle\n", run + 1, loaded, idle);
      bench::PrintRun("ui-stall", loaded, idle, "ms");
    }
    timer.Stop();
    testsupport::RunLoopFor(2 * kTickMs);
  });
  return 0;
}
