#include "platform/os/named_pipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "platform/os/last_error.h"
#include "platform/os/runtime_dir.h"
#include "tests/platform/os/hex_text.h"
#include "tests/platform/os/ipc_fixture.h"

namespace {

using ipctest::HelperArgs;
using ipctest::Hex;
using testsupport::ChildProcess;

constexpr char16_t kPipe[] = u"\\\\.\\pipe\\OrlenmarkPipe";

class NamedPipe : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> Serve(const std::string& reply) {
    auto child = std::make_unique<ChildProcess>(HelperArgs({"pipe-serve", "OrlenmarkPipe", reply}),
                                                runtime_.ChildEnvironment());
    EXPECT_EQ(child->ReadLine(), "ready");
    return child;
  }
  // What the program's client does: write the command line's UTF-16 units
  // (one zero unit for an empty line), then read at most 3 bytes of reply.
  static std::u16string Units(std::u16string_view command_line) {
    return command_line.empty() ? std::u16string(1, u'\0') : std::u16string(command_line);
  }
  static std::string Exchange(HANDLE pipe, std::u16string_view command_line, DWORD timeout_ms,
                              BOOL* read_ok, DWORD* read_error = nullptr) {
    std::u16string units = Units(command_line);
    DWORD wrote = 0;
    EXPECT_TRUE(
        WriteFile(pipe, units.data(), static_cast<DWORD>(units.size() * 2), &wrote, nullptr));
    EXPECT_EQ(wrote, units.size() * 2);
    char reply[3] = {};
    DWORD got = 0;
    *read_ok = os::ReadFileWithin(pipe, reply, sizeof reply, &got, timeout_ms);
    if (read_error) *read_error = GetLastError();
    return std::string(reply, got);
  }

  ipctest::RuntimeFolder runtime_;
};

TEST_F(NamedPipe, ClientGetsTheReplyAndTheServerTheWholeCommandLine) {
  struct Case {
    std::string reply_hex;
    std::u16string command_line;
    std::string want_reply;
  } cases[] = {
      {"4f4b00", u"-page=update 岚", std::string("OK\0", 3)},
      {"4e4f", u"", "NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply_hex);
    auto server = Serve(c.reply_hex);
    HANDLE pipe = os::OpenPipeClient(kPipe);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    BOOL ok = FALSE;
    EXPECT_EQ(Exchange(pipe, c.command_line, 10000, &ok), c.want_reply);
    EXPECT_TRUE(ok);
    std::u16string units = Units(c.command_line);
    EXPECT_EQ(server->ReadLine(), "got " + Hex(units.data(), units.size() * 2));
    EXPECT_TRUE(CloseHandle(pipe));
    server->CloseInput();
    EXPECT_EQ(server->Wait(), 0);
  }
}

TEST_F(NamedPipe, PipeNamesIgnoreCaseAndEitherSeparator) {
  auto server = Serve("4f4b");
  HANDLE pipe = os::OpenPipeClient(u"//./PIPE/orlenmarkpipe");
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  BOOL ok = FALSE;
  EXPECT_EQ(Exchange(pipe, u"x", 10000, &ok), "OK");
  CloseHandle(pipe);
  EXPECT_FALSE(os::IsPipePath(u"\\\\.\\pipe\\"));
  EXPECT_FALSE(os::IsPipePath(u"C:\\pipe\\x"));
}

TEST_F(NamedPipe, NoServerOrADeadOneFailsAtOnceWithFileNotFound) {
  SetLastError(0);
  EXPECT_EQ(os::OpenPipeClient(kPipe), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A server killed while serving leaves its socket file behind.
  auto server = Serve("silent");
  server->Kill();
  server->Wait();
  SetLastError(0);
  EXPECT_EQ(os::OpenPipeClient(kPipe), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // ... and a new server takes the name over.
  auto next = Serve("4f4b");
  HANDLE pipe = os::OpenPipeClient(kPipe);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  BOOL ok = FALSE;
  EXPECT_EQ(Exchange(pipe, u"y", 10000, &ok), "OK");
  CloseHandle(pipe);
}

TEST_F(NamedPipe, ServerThatNeverAnswersIsBoundedAndItsEndIsAFailedRead) {
  auto server = Serve("silent");
  HANDLE pipe = os::OpenPipeClient(kPipe);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  BOOL ok = TRUE;
  DWORD error = 0;
  EXPECT_EQ(Exchange(pipe, u"runserver", 200, &ok, &error), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_TRUE(server->ReadLine().has_value());

  server->CloseInput();  // the server closes its end without a reply
  char reply[3];
  DWORD got = 7;
  EXPECT_FALSE(ReadFile(pipe, reply, sizeof reply, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_EQ(got, 0u);
  CloseHandle(pipe);
}

TEST_F(NamedPipe, ReplyLongerThanTheBufferGivesItsFirstBytesAndMoreData) {
  auto server = Serve("4c4f4e475245504c59");  // "LONGREPLY"
  HANDLE pipe = os::OpenPipeClient(kPipe);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  BOOL ok = TRUE;
  DWORD error = 0;
  EXPECT_EQ(Exchange(pipe, u"z", 10000, &ok, &error), "LON");
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MORE_DATA));
  CloseHandle(pipe);
}

TEST_F(NamedPipe, PeersOfAnotherUserAreRefused) {
  HANDLE server = CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  // Seen from the client: the server runs as someone else.
  os::SetExpectedPeerUidForTesting(geteuid() + 1);
  SetLastError(0);
  EXPECT_EQ(os::OpenPipeClient(kPipe), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Seen from the server (the same hook): the client is refused, so no
  // client arrives.
  EXPECT_FALSE(os::ConnectNamedPipeWithin(server, 100));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  os::SetExpectedPeerUidForTesting(std::nullopt);
  CloseHandle(server);
}

TEST_F(NamedPipe, ServerSideInOneProcessAndSecondServerOfALiveNameIsBusy) {
  HANDLE server = CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(os::ConnectNamedPipeWithin(server, 50));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  char buffer[8];
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(server, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));

  std::thread client([] {
    HANDLE pipe = os::OpenPipeClient(kPipe);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(pipe, "hi", 2, &wrote, nullptr);
    char reply[3] = {};
    DWORD got = 0;
    EXPECT_TRUE(os::ReadFileWithin(pipe, reply, 3, &got, 10000));
    EXPECT_EQ(std::string(reply, got), "OK");
    CloseHandle(pipe);
  });
  ASSERT_TRUE(ConnectNamedPipe(server, nullptr));
  EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
  ASSERT_TRUE(os::ReadFileWithin(server, buffer, sizeof buffer, &got, 10000));
  EXPECT_EQ(std::string(buffer, got), "hi");
  DWORD wrote = 0;
  EXPECT_TRUE(WriteFile(server, "OK", 2, &wrote, nullptr));
  client.join();
  EXPECT_TRUE(DisconnectNamedPipe(server));

  // Another process cannot serve a name that this one serves.
  ChildProcess rival(HelperArgs({"pipe-serve", "OrlenmarkPipe", "silent"}),
                     runtime_.ChildEnvironment());
  EXPECT_EQ(rival.ReadLine(), "error " + std::to_string(ERROR_PIPE_BUSY));
  CloseHandle(server);
}

TEST(RuntimeFolderTest, IsMadePrivateAndAFolderOfAnotherKindIsRefused) {
  testsupport::TempDir dir;
  os::OverrideSetting("runtime_dir", dir / "run");
  auto made = os::RuntimeSubdir("pipe");
  ASSERT_TRUE(made);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod((dir / "run").c_str(), 0755);
  EXPECT_TRUE(os::RuntimeDir());
  ::stat((dir / "run").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A symbolic link in the runtime folder's place is not followed.
  ::symlink((dir / "elsewhere").c_str(), (dir / "link").c_str());
  ::mkdir((dir / "elsewhere").c_str(), 0700);
  os::OverrideSetting("runtime_dir", dir / "link");
  EXPECT_FALSE(os::RuntimeDir());
  os::OverrideSetting("runtime_dir", std::nullopt);
}

}  // namespace
