// The catalogue download against curl over loopback: one large file, then
// several at once, from the local catalogue server. Prints the medians and
// the ratio of curl's time to ours (1.0: as fast as curl).
//
//   cmake --build build --target bench_downloads && build/bench/bench_downloads [--size-mb N] [--parallel N] [--runs N]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/download_world.h"
#include "cef/common/window_messages.h"
#include "cef/downloads/download_task_mgr.h"
#include "platform/os/text.h"
#include "tests/foundation/recording_window.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Old files deleted: their blocks are written back and freed before a timed run starts.
void SettleDisk() {
  ::sync();
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

// `count` downloads at once through the download manager; seconds until
// every task reported its file complete (state 2).
double OurDownloads(const std::string& url, int count, const std::string& folder) {
  CDownLoadTaskMgr manager(u"C:\\bench\\downloadlist.dat");
  testsupport::RecordingWindow window;
  manager.SetNotifyWindow(window.hwnd());
  for (int i = 0; i < count; ++i) std::filesystem::remove(folder + "/bench" + std::to_string(i) + ".zip");
  // Freeing gigabytes keeps the disk busy for a while: that is not the
  // download's time.
  SettleDisk();
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::string json = "{\"softid\":" + std::to_string(900 + i) + ",\"filename\":\"bench" + std::to_string(i) +
                       ".zip\",\"softname\":\"bench\",\"downurl\":\"" + url + "\"}";
    if (!manager.AddTask(os::Utf8ToUtf16(json))) std::fprintf(stderr, "AddTask refused\n");
  }
  int done = 0, failed = 0;
  Clock::time_point end = start;
  while (done + failed < count) {
    for (const auto& m : window.Take()) {
      if (m.message != UM_DOWNLOAD_PROGRESS) continue;
      std::unique_ptr<std::u16string> text(reinterpret_cast<std::u16string*>(m.wparam));
      manager.UpdateState(*text, static_cast<std::uint64_t>(m.lparam));
      if (text->find(u"\"state\":2") != std::u16string::npos) {
        ++done;
        end = Clock::now();
      } else if (text->find(u"\"state\":6") != std::u16string::npos) {
        ++failed;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  while (manager.ThreadCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (const auto& m : window.Take())
    if (m.message == UM_DOWNLOAD_PROGRESS) delete reinterpret_cast<std::u16string*>(m.wparam);
  if (failed) std::fprintf(stderr, "%d download(s) failed\n", failed);
  return Seconds(end - start);
}

// `count` curl processes at once on the same file.
double CurlDownloads(const std::string& url, int count, const std::string& ca, const std::string& folder) {
  for (int i = 0; i < count; ++i) std::filesystem::remove(folder + "/curl" + std::to_string(i) + ".bin");
  SettleDisk();
  std::vector<pid_t> children;
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::string out = folder + "/curl" + std::to_string(i) + ".bin";
    std::vector<std::string> args = {"curl", "-s", "-f", "--cacert", ca, "-o", out, url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) == 0) children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "curl failed (%d)\n", status);
  }
  return Seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  long size_mb = 500;
  int parallel = 5, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--size-mb") size_mb = std::stol(argv[i + 1]);
    if (arg == "--parallel") parallel = std::stoi(argv[i + 1]);
    if (arg == "--runs") runs = std::stoi(argv[i + 1]);
  }
  bench::DownloadWorld world(size_mb);
  if (!world.ready()) {
    std::fprintf(stderr, "the catalogue server did not start\n");
    return 1;
  }
  std::string url = world.big_file_url();
  const std::string& folder = world.download_folder();

  std::printf("file %ld MB over loopback (HTTPS), %d run(s) each, medians:\n", size_mb, runs);
  for (int count : {1, parallel}) {
    std::vector<double> ours, curls;
    for (int r = 0; r < runs; ++r) {
      ours.push_back(OurDownloads(url, count, folder));
      curls.push_back(CurlDownloads(url, count, world.server().ca_file(), world.path()));
      bench::PrintRun(fmt::format("download-{}", count), ours.back(), curls.back(), "s");
      for (int i = 0; i < count; ++i) std::filesystem::remove(world / ("curl" + std::to_string(i) + ".bin"));
    }
    double our = bench::Median(ours), curl = bench::Median(curls);
    double mb = static_cast<double>(size_mb) * count;
    std::printf("  %d at once: catalogue download %.2f s (%.0f MB/s), curl %.2f s (%.0f MB/s), curl/ours %.2f\n",
                count, our, mb / our, curl, mb / curl, curl / our);
  }
  return 0;
}
