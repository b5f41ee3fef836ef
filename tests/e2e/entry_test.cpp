// The program's start as a user (or another program) makes it: real
// processes of Orlenmark.exe under the test display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/fileapi.h"
#include "platform/os/handles.h"
#include "platform/os/io_object.h"
#include "platform/os/named_pipe.h"
#include "platform/os/shared_memory.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "tests/e2e/program_run.h"

namespace {

using Start = e2e::ProgramRun;
using e2e::World;

constexpr UINT kWmClose = 0x0010;

// The environment that answers the program's dialogs (its own and those of
// the processes it starts) and records each in the world's file "dialogs".
std::vector<std::string> DialogsAnswered(World& world, const std::string& answers) {
  return {"ORLENMARK_DIALOG_ANSWERS=" + answers, "ORLENMARK_DIALOG_RECORD=" + world.file("dialogs")};
}

// Ends a first instance the way its window is closed.
int CloseRunningInstance(Start& run) {
  HWND window = FindWindowW(u"Orlenmark", u"岚柏软件管家");
  EXPECT_NE(window, nullptr);
  if (window) PostMessageW(window, kWmClose, 0, 0);
  return run.Wait();
}

TEST(ProgramStart, TwoStartsAtTheSameMomentGiveOneRunningInstance) {
  World world;
  // The start that lost the lock waits while the other one starts its engine
  // and makes its window, which on a loaded machine can take longer than the
  // program's usual bound; only a hang should end the wait here.
  const std::vector<std::string> patient{"ORLENMARK_INSTANCE_WAIT_MS=150000"};
  Start a(world, {"-page=uninstall"}, std::nullopt, patient);
  Start b(world, {"-page=uninstall"}, std::nullopt, patient);
  // One of them hands over to the other and ends.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (!a.Exited() && !b.Exited() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(a.Exited(), b.Exited()) << a.Errors() << b.Errors();
  Start& ended = a.Exited() ? a : b;
  Start& running = a.Exited() ? b : a;
  EXPECT_EQ(ended.Wait(), 0) << ended.Errors();
  EXPECT_TRUE(running.WaitForLog("main window: UM_OPEN_PAGE 1 0")) << running.Log();
  EXPECT_FALSE(running.Exited());
  EXPECT_EQ(ended.Log(), "");  // it never started a UI thread
  EXPECT_EQ(CloseRunningInstance(running), 0);
}

class SecondStart : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(first_.WaitUntilRunning()) << first_.Errors(); }
  void TearDown() override { EXPECT_EQ(CloseRunningInstance(first_), 0); }

  // A second start with these arguments hands over and ends with 0; the
  // running window's log then holds `line`.
  void ExpectHandedOver(std::vector<std::string> args, const std::string& line,
                        std::optional<std::string> input = std::nullopt) {
    Start second(world_, std::move(args), std::move(input));
    EXPECT_EQ(second.Wait(), 0) << second.Errors();
    EXPECT_TRUE(first_.WaitForLog(line)) << "expected: " << line << "\n" << first_.Log();
    last_output_ = second.Output();
  }

  World world_;
  Start first_{world_, {}};
  std::string last_output_;
};

TEST_F(SecondStart, RequestsReachTheRunningWindowByTheirKind) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"https://a.example/setup.exe"}, "UM_HANDOVER_SHARED_MEMORY 1 https://a.example/setup.exe\n"},
      // A thunder link loses its last two characters.
      {{"thunder://QUFodHRwOi8vYS9iLmV4ZVpa"}, "UM_HANDOVER_SHARED_MEMORY 1 thunder://QUFodHRwOi8vYS9iLmV4ZV\n"},
      // The quotes that a path with blanks gets in the command line go.
      {{"C:\\my files\\a.torrent"}, "UM_HANDOVER_SHARED_MEMORY 1 C:\\my files\\a.torrent\n"},
      {{"-page=uninstall"}, "UM_OPEN_PAGE 1 0\n"},
      {{"-page=popad", "-download=123"}, "UM_OPEN_PAGE 4 123\n"},
      {{"-open_opction=1", "-from=5", "-page=update"}, "UM_OPEN_PAGE 2 0\n"},
      // The download engine's completion notice.
      {{"2089b05ecca3d829", "1", "/srv/x y.exe"}, "UM_HANDOVER_SHARED_MEMORY 2 2089b05ecca3d829 1 \"/srv/x y.exe\"\n"},
      // Also when the engine fetched a torrent file (whose download it then follows).
      {{"2089b05ecca3d829", "1", "/srv/dl/x.torrent"}, "UM_HANDOVER_SHARED_MEMORY 2 2089b05ecca3d829 1 /srv/dl/x.torrent\n"},
  };
  HWND window = FindWindowW(u"Orlenmark", u"岚柏软件管家");
  ASSERT_NE(window, nullptr);
  SetWindowLongW(window, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  for (const Case& c : cases) ExpectHandedOver(c.args, c.line);
  // The running window got its taskbar button back.
  EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW), WS_EX_APPWINDOW);
}

TEST_F(SecondStart, StandardInputMessageReplacesTheCommandLineAndIsAnswered) {
  std::string text = "-page=update";
  std::string frame{static_cast<char>(text.size()), 0, 0, 0};
  ExpectHandedOver({"https://ignored.example/x.exe"}, "UM_OPEN_PAGE 2 0\n", frame + text);
  EXPECT_EQ(last_output_, std::string("\x02\x00\x00\x00OK\n", 7));
}

TEST_F(SecondStart, OverlongStandardInputIsIgnored) {
  std::string frame{0, 0, 0x20, 0};  // 2 MiB announced
  ExpectHandedOver({"-page=lbrclean_desk"}, "UM_OPEN_PAGE 3 0\n", frame + "-page=update");
  EXPECT_EQ(last_output_, "");
}

// A test server of "\\.\pipe\OrlenmarkPipe": records the first message and
// answers it.
class StartPipe {
 public:
  explicit StartPipe(std::string reply) : reply_(std::move(reply)) {
    pipe_ = CreateNamedPipeW(u"\\\\.\\pipe\\OrlenmarkPipe", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 512, 512, 0,
                             nullptr);
    thread_ = std::thread([this] {
      if (!os::ConnectNamedPipeWithin(pipe_, 20000)) return;
      char buffer[512];
      DWORD got = 0;
      if (ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr)) received_.assign(buffer, got);
      DWORD written = 0;
      WriteFile(pipe_, reply_.data(), static_cast<DWORD>(reply_.size()), &written, nullptr);
      connected_ = true;
    });
  }
  ~StartPipe() {
    if (thread_.joinable()) thread_.join();
    CloseHandle(pipe_);
  }
  bool ok() const { return pipe_ != INVALID_HANDLE_VALUE; }
  // After the thread has ended.
  std::string Received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }
  bool connected() const { return connected_; }

 private:
  std::string reply_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  std::thread thread_;
  std::string received_;
  std::atomic<bool> connected_{false};
};

TEST(ProgramStart, PipeReplyOkEndsTheStartBeforeIdentityAndEngine) {
  World world;
  StartPipe pipe("OK");
  ASSERT_TRUE(pipe.ok());
  Start run(world, {"-page=update"});
  EXPECT_EQ(run.Wait(), 0);
  std::u16string sent = u"-page=update";
  EXPECT_EQ(pipe.Received(), std::string(reinterpret_cast<const char*>(sent.data()), sent.size() * 2));
  EXPECT_EQ(run.Output(), "Received: OK\n");
  EXPECT_EQ(run.Errors().find("identity"), std::string::npos) << run.Errors();
  EXPECT_EQ(run.Errors().find("engine"), std::string::npos) << run.Errors();
  // The identity was never completed.
  EXPECT_EQ(e2e::ReadAll(world.program() + "/Orlenmark.ini").find("uuid"), std::string::npos);
}

TEST(ProgramStart, EmptyCommandLineOffersOneZeroCharacterAndAnyOtherReplyGoesOn) {
  World world;
  StartPipe pipe("NO");
  ASSERT_TRUE(pipe.ok());
  Start run(world, {});
  EXPECT_EQ(pipe.Received(), std::string(2, '\0'));
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  EXPECT_EQ(run.Output(), "Received: NO\n");
  EXPECT_EQ(CloseRunningInstance(run), 0);
}

TEST(ProgramStart, RunserverOrNoSandboxAnywhereSkipsThePipe) {
  for (const char* args : {"x runserver", "--no-sandbox -page=update"}) {
    World world;
    StartPipe pipe("OK");
    Start run(world, {args});
    ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
    EXPECT_FALSE(pipe.connected());
    EXPECT_EQ(run.Output(), "");
    EXPECT_EQ(CloseRunningInstance(run), 0);
    // Lets the server's wait end.
    HANDLE client = CreateFileW(u"\\\\.\\pipe\\OrlenmarkPipe", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    WriteFile(client, "x", 1, &written, nullptr);
    CloseHandle(client);
  }
}

TEST(ProgramStart, MissingRuntimeFolderShowsTheMessageAndEndsWithZero) {
  World world(/*with_runtime=*/false);
  Start run(world, {"runserver"}, std::nullopt, DialogsAnswered(world, "IDOK"));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(e2e::ReadAll(world.file("dialogs")), "messagebox\t提示\t请解压Cef.rar压缩包\t0\t1\n") << run.Errors();
  EXPECT_EQ(run.Errors().find("engine: started"), std::string::npos);
}

// A runtime folder of another user (left by a squatter in /tmp, say) is
// refused at once, with a message that says so, instead of a silent wait for
// an instance that does not exist.
TEST(ProgramStart, ForeignRuntimeFolderIsRefusedAtOnceWithAMessage) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
  World world;
  ASSERT_EQ(::mkdir(world.runtime().c_str(), 0700), 0);
  ASSERT_EQ(::chown(world.runtime().c_str(), 54321, 54321), 0);
  Start run(world, {"runserver"}, std::nullopt, DialogsAnswered(world, "IDOK"));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(e2e::ReadAll(world.file("dialogs")),
            "messagebox\t岚柏软件管家\t运行文件夹不属于当前用户，程序无法启动。\t0\t1\n")
      << run.Errors();
  EXPECT_EQ(run.Errors().find("another instance holds the instance lock"), std::string::npos);
  ::chown(world.runtime().c_str(), ::geteuid(), ::getegid());
}

TEST(ProgramStart, RefusedElevationEndsWithoutAnEndlessRelaunch) {
  World world;
  Start run(world, {"-page=update"}, std::nullopt, {"ORLENMARK_REGISTRY_HKLM_READONLY=1"});
  EXPECT_EQ(run.Wait(), 0);
  // The copy that "runas" started found itself without rights too, and ended.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(e2e::kPatienceSeconds);
  while (run.Errors().find("still no administrator rights") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string errors = run.Errors();
  EXPECT_NE(errors.find("started an elevated copy"), std::string::npos) << errors;
  EXPECT_NE(errors.find("still no administrator rights"), std::string::npos) << errors;
}

TEST(ProgramStart, FirstInstanceEmptiesALeftOverHandOverBlock) {
  World world;
  HANDLE held = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256, u"UrlSharedMemory");
  ASSERT_NE(held, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(held, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  std::strcpy(view, "http://stale.example/");
  Start run(world, {"runserver"});
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  EXPECT_EQ(view[0], 0);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"GidSharedMemory"), nullptr);
  UnmapViewOfFile(view);
  CloseHandle(held);
  EXPECT_EQ(CloseRunningInstance(run), 0);
}

// A run killed in the middle of writing a file leaves its temporary sibling;
// the next start removes those whose writer has ended, and only those.
TEST(ProgramStart, RemovesTheTemporaryFilesOfWritesThatAKilledRunLeft) {
  namespace fs = std::filesystem;
  World world;
  // A process id whose process has ended.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string data = world.program() + "/data/ravuzuz";
  fs::create_directories(data);
  fs::create_directories(world.runtime());
  const std::string d = std::to_string(dead);
  const std::string live = std::to_string(::getpid());
  const std::vector<std::string> stale = {data + "/userignorelist.dat.tmp-" + d + "-0",
                                          data + "/updatelist.dat.tmp-" + d + "-12",
                                          world.program() + "/Orlenmark.ini.tmp-" + d + "-3",
                                          world.runtime() + "/aria2-engine.conf.tmp-" + d + "-1"};
  const std::vector<std::string> kept = {data + "/localCache.dat.tmp-" + live + "-0",  // a write in progress
                                         data + "/notes.tmp-" + d,                    // not a write's sibling
                                         data + "/localCache.dat"};
  for (const std::string& path : stale) std::ofstream(path) << "half";
  for (const std::string& path : kept) std::ofstream(path) << "kept";

  Start run(world, {"runserver"});
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  EXPECT_NE(run.Log().find("entry: 4 temporary file(s) of interrupted writes removed"), std::string::npos) << run.Log();
  for (const std::string& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(CloseRunningInstance(run), 0);
}

TEST(ProgramStart, MainWindowIsOnTheDisplayAndWithoutOneTheStartEndsLogged) {
  {
    World world;
    Start run(world, {"runserver"});
    ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
    EXPECT_EQ(run.Log().find("no display"), std::string::npos) << run.Log();
    EXPECT_EQ(CloseRunningInstance(run), 0);
  }
  World world;
  Start run(world, {"runserver"}, std::nullopt, {"DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_NE(run.Errors().find("cannot open a display"), std::string::npos) << run.Errors();
  EXPECT_EQ(run.Log().find("main window: ready"), std::string::npos);
}

TEST(ProgramStart, CrashTellsTheUserWritesTheDumpAndStartsTheReporter) {
  World world;
  Start run(world, {"runserver"}, std::nullopt, DialogsAnswered(world, "IDOK"));
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  ::kill(run.pid(), SIGSEGV);
  EXPECT_EQ(run.Wait(), 128 + SIGSEGV);
  EXPECT_EQ(e2e::ReadAll(world.file("dialogs")), "messagebox\t错误\t你的程序 遇到一个错误，已停止运行，请重新启动\t0\t1\n");
  std::string dump;
  for (const auto& entry : std::filesystem::directory_iterator(world.program()))
    if (entry.path().filename().string().starts_with("1-0-0-42811 ") && entry.path().extension() == ".dmp")
      dump = entry.path().filename().string();
  ASSERT_FALSE(dump.empty());
  std::string reporter_log;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(e2e::kPatienceSeconds);
  while (reporter_log.empty() && std::chrono::steady_clock::now() < deadline) {
    reporter_log = e2e::ReadAll(world.stand_ins() + "/Morvast.exe.log");
    if (reporter_log.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(reporter_log.find("cmdline=./Morvast.exe Orlenmark.ini,"), std::string::npos) << reporter_log;
  EXPECT_NE(reporter_log.find(dump), std::string::npos) << reporter_log;
}

}  // namespace
