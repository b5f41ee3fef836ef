#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Every test program runs with a home and XDG folders of its own
// (tests/support/own_home.cpp), never the real user's.
TEST(OwnHome, HomeAndXdgFoldersAreTheTestProcesssOwn) {
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home);
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_TRUE(user);
  EXPECT_NE(std::string(home), std::string(user->pw_dir));
  struct stat info{};
  ASSERT_EQ(::stat(home, &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const char* folder = std::getenv(variable);
    ASSERT_TRUE(folder) << variable;
    EXPECT_EQ(std::string(folder).rfind(std::string(home) + "/", 0), 0u) << variable << "=" << folder;
    ASSERT_EQ(::stat(folder, &info), 0) << variable;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << variable;
  }
  ASSERT_EQ(::stat(std::getenv("XDG_RUNTIME_DIR"), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
