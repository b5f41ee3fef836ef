// Engine start-up refusals: a program folder whose "cef" lacks the module.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cef/cef_app.h"
#include "platform/cef/cef_cookie.h"
#include "platform/os/settings.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

TEST(EngineStart, FailsWithoutTheModuleInTheRuntimeFolder) {
  testsupport::TempDir program;
  std::filesystem::create_directory(program / "cef");
  os::OverrideSetting("program_dir", program.path());
  CefSettings settings;
  settings.no_sandbox = 1;
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  EXPECT_FALSE(CefCookieManager::GetGlobalManager(nullptr)) << "nothing runs after a failed start";
  CefShutdown();  // a no-op after a failed start
  os::OverrideSetting("program_dir", std::nullopt);
}

TEST(EngineStart, ASubProcessSwitchGivesZero) {
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(), nullptr, nullptr), -1);
  std::string exe = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "engine_switch_child").string();
  std::vector<std::string> args = {exe, "--type=renderer"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check failed";
}

}  // namespace
