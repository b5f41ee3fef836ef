// Runs of the real program (build/program/Orlenmark.exe) in a world of their
// own: a program folder (the engine runtime linked in, the ini from its
// template, the crash reporter stand-in), a prefix and a runtime folder in a
// temporary folder, so that windows, pipes and blocks meet only this test's
// processes. Each run is a real process started from its folder, with its
// standard input, output and error in files of the world.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/settings.h"
#include "tests/support/free_port.h"
#include "tests/support/own_display.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace e2e {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How often `part` stands in `text`.
inline size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Puts `lines` at the top of the "[soft]" section of an ini file; false when
// it has none.
inline bool AddToSoftSection(const std::string& ini_path, const std::string& lines) {
  std::string ini = ReadAll(ini_path);
  size_t soft = ini.find("[soft]");
  if (soft == std::string::npos) return false;
  ini.insert(ini.find('\n', soft) + 1, lines);
  std::ofstream(ini_path, std::ios::binary | std::ios::trunc) << ini;
  return true;
}

// The order `lines` stand in a log; a failure names the first one missing or
// out of order.
inline testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = log.find(line, at);
    if (found == std::string::npos) return testing::AssertionFailure() << "\"" << line << "\" missing or out of order";
    at = found + line.size();
  }
  return testing::AssertionSuccess();
}

class World {
 public:
  explicit World(bool with_runtime = true) {
    namespace fs = std::filesystem;
    // The program's windows go to a display of this test alone.
    testsupport::UseOwnDisplay();
    fs::create_directories(program());
    fs::create_directories(dir_ / "stand-ins");
    if (with_runtime) fs::create_directory_symlink(OM_PROGRAM_DIR "/cef", program() + "/cef");
    fs::create_symlink(OM_PROGRAM_DIR "/Morvast.exe", program() + "/Morvast.exe");
    // The program file as the program itself names it (an elevated start).
    fs::create_symlink(OM_PROGRAM_DIR "/Orlenmark.exe", program() + "/Orlenmark.exe");
    fs::copy_file(OM_SOURCE_DIR "/cef/app/Orlenmark.ini.in", program() + "/Orlenmark.ini");
    // The test process itself meets the program's windows and pipes.
    os::OverrideSetting("runtime_dir", runtime());
  }
  ~World() { os::OverrideSetting("runtime_dir", std::nullopt); }

  // The program folder's tools that installers and uninstallers call
  // (`reg`, `shortcut`), the prefix's stand-in programs (MsiExec.exe,
  // explorer.exe, regedit.exe) and the demo residue library, for runs that
  // install, uninstall and clean.
  void AddTools() {
    namespace fs = std::filesystem;
    fs::create_directories(program() + "/data/trashclean");
    fs::copy_file(OM_PROGRAM_DIR "/data/trashclean/trashcfg.dat", program() + "/data/trashclean/trashcfg.dat");
    for (const char* tool : {"reg", "shortcut", "message-box"})
      fs::create_symlink(std::string(OM_PROGRAM_DIR "/") + tool, program() + "/" + tool);
    fs::create_directories(program() + "/stand-ins");
    for (const auto& entry : fs::directory_iterator(OM_PROGRAM_DIR "/stand-ins"))
      if (entry.path().extension() == ".exe")
        fs::create_symlink(entry.path(), program() + "/stand-ins/" + entry.path().filename().string());
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  std::string program() const { return dir_ / "program"; }
  std::string runtime() const { return dir_ / "run"; }
  std::string stand_ins() const { return dir_ / "stand-ins"; }
  std::string file(const std::string& name) const { return dir_ / name; }

  std::vector<std::string> Environment() const {
    return {"ORLENMARK_PROGRAM_DIR=" + program(),
            "ORLENMARK_PREFIX=" + (dir_ / "prefix"),
            "ORLENMARK_RUNTIME_DIR=" + runtime(),
            "ORLENMARK_STAND_IN_LOG_DIR=" + stand_ins(),
            "NO_AT_BRIDGE=1",
            "GSETTINGS_BACKEND=memory",
            "WEBKIT_DISABLE_COMPOSITING_MODE=1"};
  }

 private:
  testsupport::TempDir dir_;
};

using testsupport::FreeLoopbackPort;

// How long a run's wait goes on before it counts as a hang. Generous: several
// program starts, each with its engine, share a loaded two-core machine.
constexpr int kPatienceSeconds = 90;

// One start of the program.
class ProgramRun {
 public:
  // `input`: the bytes on standard input (a pipe closed after them), or none
  // for /dev/null.
  ProgramRun(World& world, std::vector<std::string> args, std::optional<std::string> input = std::nullopt,
      std::vector<std::string> extra_env = {})
      : world_(world) {
    static int serial = 0;
    std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++serial);
    out_ = world.file("out-" + tag);
    err_ = world.file("err-" + tag);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in[2] = {-1, -1};
    if (input) {
      if (::pipe2(in, O_CLOEXEC) != 0) return;
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, world.program().c_str());
    args.insert(args.begin(), OM_PROGRAM_DIR "/Orlenmark.exe");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = world.Environment();
    environment.insert(environment.end(), extra_env.begin(), extra_env.end());
    // Inherited variables, less the program's own and those the run sets.
    auto set_here = [&extra_env](const std::string& entry) {
      std::string name = entry.substr(0, entry.find('=') + 1);
      for (const auto& e : extra_env)
        if (e.rfind(name, 0) == 0) return true;
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("ORLENMARK_", 0) != 0 && !set_here(*e)) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (input) {
      ::close(in[0]);
      if (!input->empty() && ::write(in[1], input->data(), input->size()) < 0) ADD_FAILURE() << "stdin write";
      ::close(in[1]);
    }
  }
  ~ProgramRun() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      Wait(10000);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return pid_; }
  bool Exited() {
    Poll();
    return status_.has_value();
  }
  // The exit code; -1 when it did not end within the bound, 128 + n for a
  // signal.
  int Wait(int timeout_ms = kPatienceSeconds * 1000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!Exited()) {
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
  }

  std::string Output() const { return ReadAll(out_); }
  std::string Errors() const { return ReadAll(err_); }
  // The program's log file (from the start of its UI thread on).
  std::string Log() const {
    std::string pattern = world_.program() + "/log/*_" + std::to_string(pid_) + "_*.log";
    glob_t found{};
    std::string text;
    if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
      for (size_t i = 0; i < found.gl_pathc; ++i) text += ReadAll(found.gl_pathv[i]);
    globfree(&found);
    return text;
  }
  // Waits until the log holds `line`; false after the bound or once the
  // process ended without it.
  bool WaitForLog(const std::string& line, int timeout_ms = kPatienceSeconds * 1000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (Log().find(line) != std::string::npos) return true;
      if (Exited() || std::chrono::steady_clock::now() >= deadline) return Log().find(line) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  bool WaitUntilRunning() { return WaitForLog("main window: ready"); }

 private:
  void Poll() {
    if (pid_ <= 0 || status_) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  }

  World& world_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string out_;
  std::string err_;
};

}  // namespace e2e
