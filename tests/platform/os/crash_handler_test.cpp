#include "platform/os/crash_handler.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/support/command_line_run.h"
#include "tests/support/script_files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    auto at = line.find(separator, start);
    fields.push_back(line.substr(start, at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return fields;
}

// The program folder P holds the crashing program's stand-in "Orlenmark.exe"
// and the crash reporter; the program runs with P as its current folder.
class CrashHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(std::string(OM_PROGRAM_DIR) + "/Morvast.exe", program_ / "Morvast.exe");
    os::OverrideSetting("program_dir", program_.path());
    os::OverrideSetting("stand_in_log_dir", program_.path());
  }
  void TearDown() override {
    os::OverrideSetting("program_dir", std::nullopt);
    os::OverrideSetting("stand_in_log_dir", std::nullopt);
  }

  // Runs the helper; its exit code.
  DWORD Crash(const char* how) {
    std::u16string line = u"\"" + os::WindowsPath(std::string(OM_BINARY_DIR) + "/tests/platform/os/crash_helper.exe") +
                          u"\" " + os::Utf8ToUtf16(how);
    std::u16string folder = os::WindowsPath(program_.path());
    return testsupport::RunCommandLine(line, 0, folder.c_str());
  }
  std::vector<std::string> Dumps() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(program_.path()))
      if (e.path().extension() == ".dmp") names.push_back(e.path().filename().string());
    return names;
  }

  testsupport::TempDir program_;
};

TEST_F(CrashHandler, FaultWritesTheNamedDumpAndStartsTheReporter) {
  std::time_t before = std::time(nullptr);
  EXPECT_EQ(Crash("segv"), 128u + SIGSEGV);  // the default action ended it
  std::time_t after = std::time(nullptr);
  auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(dumps[0], m,
                               std::regex(R"(1-0-0-42811 (\d{4})-(\d\d)-(\d\d) (\d\d)-(\d\d)-(\d\d)-(\d{3})\.dmp)")))
      << dumps[0];
  // Local time, to the second: read back as local time, between the moments
  // before and after the crash (across midnight too).
  std::tm named{};
  named.tm_year = std::stoi(m[1]) - 1900;
  named.tm_mon = std::stoi(m[2]) - 1;
  named.tm_mday = std::stoi(m[3]);
  named.tm_hour = std::stoi(m[4]);
  named.tm_min = std::stoi(m[5]);
  named.tm_sec = std::stoi(m[6]);
  named.tm_isdst = -1;
  std::time_t at = std::mktime(&named);
  EXPECT_LE(before, at) << dumps[0];
  EXPECT_LE(at, after) << dumps[0];

  std::string dump = testsupport::ReadText(program_ / dumps[0]);
  EXPECT_EQ(dump.rfind("Orlenmark crash dump 1\n", 0), 0u);
  EXPECT_NE(dump.find("\nsignal: 11 "), std::string::npos);
  EXPECT_NE(dump.find("\nrip=0x"), std::string::npos);
  EXPECT_NE(dump.find("[backtrace]\n0x"), std::string::npos);
  EXPECT_NE(dump.find("crash_helper"), std::string::npos);  // the module map

  // The reporter got "%s,%s" of its text and the dump's Windows path, split at the blanks.
  ASSERT_TRUE(testsupport::WaitForFile(program_ / "Morvast.exe.log"));
  std::string log = testsupport::ReadText(program_ / "Morvast.exe.log");
  auto fields = Split(log.substr(0, log.find('\n')), '\t');
  std::string folder = os::Utf16ToUtf8(os::WindowsPath(program_.path())) + "\\";
  std::string dump_path = folder + dumps[0];
  EXPECT_EQ(fields[0], "cmdline=" + std::regex_replace("./Morvast.exe Orlenmark.ini," + dump_path,
                                                       std::regex(R"(\\)"), R"(\\)"));
  EXPECT_EQ(fields[2], "flags=134217728");  // CREATE_NO_WINDOW
  std::vector<std::string> argv(fields.begin() + 3, fields.end());
  auto name_parts = Split(dumps[0], ' ');
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(argv[0], "./Morvast.exe");
  EXPECT_EQ(argv[1], std::regex_replace("Orlenmark.ini," + folder + name_parts[0], std::regex(R"(\\)"), R"(\\)"));
  EXPECT_EQ(argv[2], name_parts[1]);
  EXPECT_EQ(argv[3], name_parts[2]);
}

TEST_F(CrashHandler, AbortUncaughtExceptionsAndOtherThreadsAreCaughtToo) {
  const struct {
    const char* how;
    int signal_number;
  } cases[] = {{"abort", SIGABRT}, {"throw", SIGABRT}, {"thread", SIGSEGV}};
  for (const auto& c : cases) {
    EXPECT_EQ(Crash(c.how), 128u + static_cast<unsigned>(c.signal_number)) << c.how;
    auto dumps = Dumps();
    ASSERT_EQ(dumps.size(), 1u) << c.how;
    std::string dump = testsupport::ReadText(program_ / dumps[0]);
    EXPECT_NE(dump.find("\nsignal: " + std::to_string(c.signal_number) + " "), std::string::npos) << c.how;
    fs::remove(program_ / dumps[0]);
  }
  ASSERT_TRUE(testsupport::WaitForFile(program_ / "Morvast.exe.log"));
}

// A message program named without a folder is the one beside the crashed
// program, not one of the current folder.
TEST_F(CrashHandler, MessageProgramIsTheOneBesideTheProgram) {
  EXPECT_EQ(Crash("message"), 128u + SIGSEGV);
  EXPECT_EQ(testsupport::ReadText(program_ / "told.txt"), "错误|text|");
  EXPECT_EQ(Dumps().size(), 1u);
}

TEST_F(CrashHandler, NoDumpFolderMeansNoReporter) {
  os::OverrideSetting("program_dir", program_ / "missing");
  EXPECT_EQ(Crash("segv"), 128u + SIGSEGV);
  EXPECT_TRUE(Dumps().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(program_ / "Morvast.exe.log"));
}

}  // namespace
