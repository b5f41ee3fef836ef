#include "platform/log/log.h"
#include "platform/log/line_text.h"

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

// Text from pages and services ends up in lines: a line break in it must not
// start a line of its own (one with a forged time stamp, say).
TEST_F(Logging, EachCallWritesOneLineWhateverItsTextHolds) {
  ASSERT_TRUE(logkit::Start());
  const std::pair<std::string, std::string> cases[] = {
      {"runapp a.exe\n2020-01-01 00:00:00.000 INFO [1] forged", "runapp a.exe\\n2020-01-01 00:00:00.000 INFO [1] forged"},
      {"openurl\r\nx\ty", "openurl\\r\\nx\\ty"},
      {std::string("nul\0bel\x07" "esc\x1b[31m", 16), "nul\\x00bel\\x07esc\\x1B[31m"},
      // C1 controls (NEL, CSI) as UTF-8; DEL and ordinary text stay.
      {"nel\xc2\x85" "csi\xc2\x9b\x7f 墨", "nel\\x85csi\\x9B\x7f 墨"},
      {"cut \xe5\xa2", "cut \xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& [text, written] : cases) logkit::Info("{}", text);
  auto lines = Lines(Read(logkit::CurrentFile()));
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_GT(lines[i].size(), 40u);
    EXPECT_EQ(lines[i].substr(lines[i].find("] ") + 2), cases[i].second);
  }
}

// One huge text (a whole reply, say) costs one line of at most 4 KB that
// says how much of it was left out.
TEST_F(Logging, LongTextsAreCutAtACharacterWithAMarkOfWhatWasLeftOut) {
  ASSERT_TRUE(logkit::Start());
  std::string chinese;
  while (chinese.size() < 300000) chinese += "墨光";
  const std::string texts[] = {std::string(50u << 20, 'x'), chinese, std::string(3000, '\n'),
                               std::string(logkit::kLineTextLimit, 'y')};
  for (const std::string& text : texts) logkit::Info("{}", text);
  auto lines = Lines(Read(logkit::CurrentFile()));
  ASSERT_EQ(lines.size(), std::size(texts));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(lines[i].size() + 1, 4096u);
    std::string kept = lines[i].substr(lines[i].find("] ") + 2);
    std::smatch mark;
    if (i == 3) {  // exactly the limit: whole
      EXPECT_EQ(kept, texts[i]);
      continue;
    }
    ASSERT_TRUE(std::regex_search(kept, mark, std::regex(R"( \[cut (\d+) bytes\]$)"))) << kept.substr(kept.size() - 40);
    kept.resize(kept.size() - mark.length(0));
    std::size_t left_out = std::stoul(mark[1]);
    if (i == 2) {
      // Each line break was written as two characters, and counts as one byte cut.
      EXPECT_EQ(kept, [&] { std::string s; for (std::size_t k = 0; k < kept.size() / 2; ++k) s += "\\n"; return s; }());
      EXPECT_EQ(kept.size() / 2 + left_out, texts[i].size());
    } else {
      EXPECT_EQ(texts[i].compare(0, kept.size(), kept), 0);
      EXPECT_EQ(kept.size() + left_out, texts[i].size());
      EXPECT_GT(kept.size(), 3900u);
    }
  }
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
