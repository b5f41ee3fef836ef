// The program's start and idle memory against a bare GTK + WebKitGTK window
// (bench_bare_browser) loading the same catalogue home page from the same
// local server, run in turns on a display of the bench's own:
// - start: from the process start to the home page painted, that is the
//   last change of the screen before it keeps still (the screen watcher);
// - memory: the private memory (USS: pages no other process maps) and,
//   beside it, the proportional set size (PSS) of the process and all its
//   children (the web and network processes of the engine), a few seconds
//   after the page was painted. The goal is judged on USS: PSS moves with
//   whatever else runs on the machine and shares the libraries' pages.
//
//   cmake --build build --target bench_start bench_bare_browser orlenmark web_extension && build/bench/bench_start [--runs N]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_world.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/own_display.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kSettleMs = 3000;      // the screen keeps still this long: painted
constexpr int kWatchLimitMs = 120000;
constexpr int kIdleMs = 5000;        // after painting, before memory is read

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extra_env, const std::string& cwd,
            const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> environment = extra_env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("ORLENMARK_", 0) != 0) environment.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process and its descendants, from /proc.
std::vector<pid_t> ProcessTree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadText(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    children[parent].push_back(std::stoi(name));
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (pid_t child : children[tree[i]]) tree.push_back(child);
  return tree;
}

struct TreeMemory {
  double uss_mb = -1;
  double pss_mb = -1;
};

// The tree's memory in MB. USS: the private pages of its processes, which
// no other process shares. PSS: shared pages split between the processes
// that map them, so the sum is what the tree costs on this machine now.
TreeMemory TreeMemoryOf(pid_t root) {
  long long private_kb = 0, pss_kb = 0;
  for (pid_t pid : ProcessTree(root)) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Pss:", 0) == 0) pss_kb += std::stoll(line.substr(4));
      if (line.rfind("Private_Clean:", 0) == 0) private_kb += std::stoll(line.substr(14));
      if (line.rfind("Private_Dirty:", 0) == 0) private_kb += std::stoll(line.substr(14));
    }
  }
  return {static_cast<double>(private_kb) / 1024.0, static_cast<double>(pss_kb) / 1024.0};
}

void EndTree(pid_t root) {
  std::vector<pid_t> tree = ProcessTree(root);
  for (pid_t pid : tree) ::kill(pid, SIGKILL);
  ::waitpid(root, nullptr, 0);
}

struct Measured {
  double start_s = -1;
  TreeMemory memory;
};

// Starts `args`, watches the screen until the picture keeps still, then
// reads the memory of the tree and ends it.
// With BENCH_SCREENSHOTS set to a folder, the painted screen of each start
// is saved there.
Measured MeasureStart(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const std::string& cwd, const std::string& scratch) {
  static int serial = 0;
  std::string watch_out = scratch + "/watch.txt";
  std::vector<std::string> watch = {OM_BENCH_DIR "/bench_bare_browser", "--watch", std::to_string(kSettleMs),
                                    std::to_string(kWatchLimitMs)};
  if (const char* shots = std::getenv("BENCH_SCREENSHOTS"))
    watch.push_back(std::string(shots) + "/start-" + std::to_string(++serial) + ".png");
  pid_t watcher = Spawn(watch, {}, "", watch_out);
  // The watcher takes its picture of the empty screen first.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  fs::remove_all(scratch + "/run");  // no instance lock of the run before
  long long started = NowNs();
  pid_t program = Spawn(args, env, cwd, scratch + "/program.txt");
  int status = 0;
  ::waitpid(watcher, &status, 0);
  Measured m;
  std::string painted = ReadText(watch_out);
  if (painted.empty() || painted == "timeout\n") {
    std::fprintf(stderr, "%s: the screen never kept still\n", args[0].c_str());
  } else {
    m.start_s = static_cast<double>(std::stoll(painted) - started) / 1e9;
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    m.memory = TreeMemoryOf(program);
  }
  EndTree(program);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--runs") runs = std::stoi(argv[i + 1]);
  if (!testsupport::UseOwnDisplay()) {
    std::fprintf(stderr, "no Xvfb could be started\n");
    return 1;
  }
  testsupport::TempDir world;
  std::string program = world / "program";
  fs::create_directories(program);
  fs::create_directory_symlink(OM_PROGRAM_DIR "/cef", program + "/cef");
  fs::create_symlink(OM_PROGRAM_DIR "/Orlenmark.exe", program + "/Orlenmark.exe");
  fs::create_symlink(OM_PROGRAM_DIR "/Morvast.exe", program + "/Morvast.exe");
  fs::copy_file(OM_SOURCE_DIR "/cef/app/Orlenmark.ini.in", program + "/Orlenmark.ini");
  testsupport::CatalogueServer server({"--ini", program + "/Orlenmark.ini"});
  if (!server.running()) {
    std::fprintf(stderr, "the catalogue server did not start\n");
    return 1;
  }
  std::string certificate = server.data_dir() + "/server.pem";
  std::string home = server.base_url() + "/quellora/";
  std::vector<std::string> program_env = {
      "ORLENMARK_PROGRAM_DIR=" + program, "ORLENMARK_PREFIX=" + (world / "prefix"),
      "ORLENMARK_RUNTIME_DIR=" + (world / "run"), "ORLENMARK_STAND_IN_LOG_DIR=" + (world / "stand-ins"),
      "ORLENMARK_ENGINE_TRUSTED_CERTIFICATE=" + certificate, "ORLENMARK_ENGINE_TRUSTED_HOSTS=127.0.0.1",
      "ORLENMARK_CATALOGUE_ORIGINS=" + server.base_url()};
  std::vector<std::string> common_env = {"NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
                                         "WEBKIT_DISABLE_COMPOSITING_MODE=1"};
  program_env.insert(program_env.end(), common_env.begin(), common_env.end());

  std::printf("start to the home page painted, and memory %d s later; %d run(s) each, in turns\n", kIdleMs / 1000,
              runs);
  // One start of each that is not counted: the disk caches are warm for both.
  MeasureStart({OM_PROGRAM_DIR "/Orlenmark.exe"}, program_env, program, world.path());
  MeasureStart({OM_BENCH_DIR "/bench_bare_browser", home, certificate}, common_env, "", world.path());
  for (int run = 0; run < runs; ++run) {
    Measured ours = MeasureStart({OM_PROGRAM_DIR "/Orlenmark.exe"}, program_env, program, world.path());
    Measured bare = MeasureStart({OM_BENCH_DIR "/bench_bare_browser", home, certificate}, common_env, "",
                                 world.path());
    std::printf("run %d: program %.2f s USS %.0f MB PSS %.0f MB, bare window %.2f s USS %.0f MB PSS %.0f MB\n", run + 1,
                ours.start_s, ours.memory.uss_mb, ours.memory.pss_mb, bare.start_s, bare.memory.uss_mb,
                bare.memory.pss_mb);
    if (ours.start_s > 0 && bare.start_s > 0) bench::PrintRun("start", ours.start_s, bare.start_s, "s");
    if (ours.memory.uss_mb > 0 && bare.memory.uss_mb > 0) {
      bench::PrintRun("idle-uss", ours.memory.uss_mb, bare.memory.uss_mb, "MB");
      bench::PrintRun("idle-pss", ours.memory.pss_mb, bare.memory.pss_mb, "MB");
    }
  }
  return 0;
}
