// Every test process runs with a home, XDG folders and a temporary folder
// (TMPDIR) of its own, made before main and removed at exit: nothing a test
// (or the engine, GTK or GLib under it, or a program it starts) writes reaches
// the real user's folders or a shared temporary folder, and tests running
// beside each other share none of them. When a test failed, all of it stays
// and its name is printed. Linked into every test program (om_test).
#include "tests/support/own_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/descendants.h"
#include "tests/support/kept_on_failure.h"

namespace {

std::string MakeOwnHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "om-home-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  const std::string home = pattern;
  struct Folder {
    const char* variable;
    const char* below_home;
  };
  for (const Folder& f : {Folder{"XDG_CONFIG_HOME", "/.config"}, Folder{"XDG_DATA_HOME", "/.local/share"},
                          Folder{"XDG_CACHE_HOME", "/.cache"}, Folder{"XDG_STATE_HOME", "/.local/state"},
                          Folder{"XDG_RUNTIME_DIR", "/.run"}, Folder{"TMPDIR", "/tmp"}}) {
    std::error_code ec;
    std::filesystem::create_directories(home + f.below_home, ec);
    ::setenv(f.variable, (home + f.below_home).c_str(), 1);
  }
  ::chmod((home + "/.run").c_str(), 0700);
  ::setenv("HOME", home.c_str(), 1);
  return home;
}

const std::string kOwnHome = MakeOwnHome();
const pid_t kMaker = ::getpid();

struct RemoveAtExit {
  ~RemoveAtExit() {
    std::error_code ec;
    // A forked child that exits must not take the folders from its parent.
    if (kOwnHome.empty() || ::getpid() != kMaker) return;
    // What still runs below this process would write on into the folders
    // (and make them again) after their removal.
    testsupport::EndDescendants();
    if (!testsupport::KeptForALook(kOwnHome)) std::filesystem::remove_all(kOwnHome, ec);
  }
} remove_at_exit;

class NoteFailures : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.failed()) testsupport::failure_seen = true;
  }
};

const bool kFailuresNoted = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new NoteFailures);
  return true;
}();

}  // namespace

std::string testsupport::ProcessFolder(const std::string& name) {
  const std::string folder = kOwnHome + "/process/" + name;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}
