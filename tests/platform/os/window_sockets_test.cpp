// Window sockets left by processes that were killed: cleared, and only those.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/runtime_dir.h"
#include "platform/os/window_registry_internal.h"
#include "tests/platform/os/ipc_fixture.h"

namespace {

pid_t EndedProcess() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(WindowSockets, ThoseOfEndedProcessesAreClearedAndEveryOtherFileStays) {
  ipctest::RuntimeFolder runtime;
  auto folder = os::RuntimeSubdir("windows");
  ASSERT_TRUE(folder);
  const std::string dead = std::to_string(EndedProcess());
  const std::string alive = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  const struct {
    std::string name;
    bool stays;
  } kFiles[] = {
      {dead + "-00000000deadbeef-1", false},
      {dead + "-00000000deadbeef-2.new", false},  // half made when the process was killed
      {alive + "-0000000000000001-3", true},
      {parent + "-0000000000000002-1", true},
      {dead + "-notanonce-1", true},  // not a window socket's name
      {"notes.txt", true},
  };
  for (const auto& file : kFiles) std::ofstream(*folder + "/" + file.name) << "";
  EXPECT_EQ(os::ClearDeadWindowSockets(), 2);
  for (const auto& file : kFiles) EXPECT_EQ(std::filesystem::exists(*folder + "/" + file.name), file.stays) << file.name;
}

}  // namespace
