#include "platform/log/log.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/layer_log.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "tests/support/prefix.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Minute(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M", &local);
  return text;
}

// Each test logs into the folder "C:\prog\log" of a prefix of its own.
class Logging : public ::testing::Test {
 protected:
  void SetUp() override {
    logkit::SetLevel(logkit::Level::kTrace);
    logkit::SetFolder(u"C:\\prog\\log");
  }
  void TearDown() override {
    logkit::Stop();
    os::OverrideSetting("log_level", std::nullopt);
    os::OverrideSetting("log_file_limit_kb", std::nullopt);
  }
  std::string Folder() const { return prefix_ / "prog/log"; }

  testsupport::TempPrefix prefix_;
};

TEST_F(Logging, FileIsNamedByThePatternAndHoldsTheLinesInUtf8) {
  std::time_t before = std::time(nullptr);
  ASSERT_TRUE(logkit::Start());
  std::time_t after = std::time(nullptr);
  logkit::Info("请求失败：url：{} code：{}", "https://x.test/a", 404);
  logkit::Trace("trace line");
  logkit::Error("broken \xff\xfe bytes");

  auto files = FilesIn(Folder());
  ASSERT_EQ(files.size(), 1u);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(files[0], parts,
                               std::regex(R"((.+)_Main_(\d{12})_(\d+)_000\.log)")));
  EXPECT_EQ(parts[1], "test_log");
  EXPECT_TRUE(parts[2] == Minute(before) || parts[2] == Minute(after)) << parts[2];
  EXPECT_EQ(parts[3], std::to_string(::getpid()));
  EXPECT_EQ(logkit::CurrentFile(), Folder() + "/" + files[0]);

  auto lines = Lines(Read(Folder() + "/" + files[0]));
  ASSERT_EQ(lines.size(), 3u);
  std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (INFO|TRACE|ERROR) \[\d+\] .*)");
  for (auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  EXPECT_NE(lines[0].find("INFO"), std::string::npos);
  EXPECT_NE(lines[0].find("请求失败：url：https://x.test/a code：404"), std::string::npos);
  EXPECT_NE(lines[1].find("TRACE"), std::string::npos);
  EXPECT_NE(lines[2].find("broken \xef\xbf\xbd\xef\xbf\xbd bytes"), std::string::npos);
}

// The OS layer does not call the kit; its lines reach the kit's file all the same,
// filtered by the kit's level.
TEST_F(Logging, LinesOfTheOsLayerGoToTheFile) {
  ASSERT_TRUE(logkit::Start());
  logkit::SetLevel(logkit::Level::kWarn);
  os::layer_log::Info("layer info");
  os::layer_log::Error("layer error {}", 5);
  auto lines = Lines(Read(logkit::CurrentFile()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ERROR \[\d+\] layer error 5)")))
      << lines[0];
}

TEST_F(Logging, LevelsFilterAndTheSettingTakesThePlaceOfTheProgramsLevel) {
  ASSERT_TRUE(logkit::Start());
  struct Case {
    std::optional<std::string> setting;
    logkit::Level asked;
    std::string want;  // the first letters of the levels written, in order
  } cases[] = {
      {std::nullopt, logkit::Level::kTrace, "TDIWEAF"},
      {std::nullopt, logkit::Level::kWarn, "WEAF"},
      {"error", logkit::Level::kTrace, "EAF"},
      {"1", logkit::Level::kFatal, "DIWEAF"},
      {"bogus", logkit::Level::kInfo, "IWEAF"},
  };
  std::string want_all;
  for (auto& c : cases) {
    os::OverrideSetting("log_level", c.setting);
    logkit::SetLevel(c.asked);
    logkit::Trace("t");
    logkit::Debug("d");
    logkit::Info("i");
    logkit::Warn("w");
    logkit::Error("e");
    logkit::Alarm("a");
    logkit::Fatal("f");
    want_all += c.want;
  }
  std::string got;
  for (auto& line : Lines(Read(logkit::CurrentFile()))) got += line[24];
  EXPECT_EQ(got, want_all);
}

TEST_F(Logging, LinesFromManyThreadsStayWholeAndFullFilesAreFollowedByTheNextNumber) {
  os::OverrideSetting("log_file_limit_kb", "16");
  ASSERT_TRUE(logkit::Start());
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 150; ++i) logkit::Info("thread {} line {} {}", t, i, std::string(40, 'x'));
    });
  for (auto& thread : threads) thread.join();

  auto files = FilesIn(Folder());
  ASSERT_GE(files.size(), 3u);  // about 85 bytes a line, 16 KiB a file
  std::regex line_shape(R"(.* INFO \[\d+\] thread \d line \d+ x{40})");
  std::size_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_NE(files[i].find(fmt::format("_{:03}.log", i)), std::string::npos) << files[i];
    std::string text = Read(Folder() + "/" + files[i]);
    EXPECT_LE(text.size(), 16u * 1024);
    for (auto& line : Lines(text)) {
      EXPECT_TRUE(std::regex_match(line, line_shape)) << line;
      ++total;
    }
  }
  EXPECT_EQ(total, 6u * 150);
}

TEST_F(Logging, UnusableFolderLeavesLinesOnStandardError) {
  ASSERT_TRUE(os::CreateHostFolderTree(prefix_ / "prog"));
  std::ofstream(prefix_ / "prog/log") << "a file in the folder's place";
  EXPECT_FALSE(logkit::Start());
  EXPECT_EQ(logkit::CurrentFile(), "");
  logkit::SetFolder(u"Q:\\log");  // a drive that names nothing
  EXPECT_FALSE(logkit::Start());
  logkit::Info("still written somewhere");
}

}  // namespace
