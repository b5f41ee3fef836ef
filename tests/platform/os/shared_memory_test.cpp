/*
 * Exercises named memory blocks between processes and inside one. Helper processes write or empty
 * a block and report on their output, while this process opens and maps the same block to watch
 * the effect. A block lives as long as some handle or view refers to it, so the order in which the
 * tests kill, close and unmap is what they are checking.
 */
#include "platform/os/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "tests/platform/os/ipc_fixture.h"

namespace {

using ipctest::HelperArgs;
using testsupport::ChildProcess;

constexpr char16_t kUrlBlock[] = u"UrlSharedMemory";

class SharedMemory : public ::testing::Test {
 protected:
  // Returns only after the helper has printed its ready line, so the block is filled by the time
  // the caller opens it. The line ends in the last error the helper saw, in decimal: "ready 0" for
  // a new block, or the value of ERROR_ALREADY_EXISTS for one it found.
  std::unique_ptr<ChildProcess> Writer(const std::string& text, const std::string& want_error) {
    auto child = std::make_unique<ChildProcess>(HelperArgs({"shm-write", "UrlSharedMemory", text}),
                                                runtime_.ChildEnvironment());
    EXPECT_EQ(child->ReadLine(), "ready " + want_error);
    return child;
  }
  std::optional<std::string> EmptyInAnotherProcess() {
    ChildProcess reader(HelperArgs({"shm-empty", "UrlSharedMemory"}), runtime_.ChildEnvironment());
    auto line = reader.ReadLine();
    // Waiting for the reader's end makes sure it no longer holds the block when a later step
    // checks that the block is gone.
    reader.Wait();
    return line;
  }
  static bool Exists(const char16_t* name) {
    HANDLE block = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    // Closed at once, or the probe itself would keep the block alive. When the open fails nothing
    // else is called, so the caller can still read its last error.
    if (block) CloseHandle(block);
    return block != nullptr;
  }

  ipctest::RuntimeFolder runtime_;
};

TEST_F(SharedMemory, TextWrittenByOneProcessIsEmptiedByAnotherAndSeenAtOnce) {
  auto writer = Writer("http://example.test/a.exe", "0");
  HANDLE block = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kUrlBlock);
  ASSERT_NE(block, nullptr);
  auto* view = static_cast<const char*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view, "http://example.test/a.exe");

  EXPECT_EQ(EmptyInAnotherProcess(), "text http://example.test/a.exe");
  EXPECT_EQ(view[0], 0);  // this view sees the other process's write
  // Emptying overwrites just the first character: "http" keeps its 't' at index 1.
  EXPECT_EQ(view[1], 't');

  // A second writer finds the block and is told so.
  auto second = Writer("magnet:?xt=1", std::to_string(ERROR_ALREADY_EXISTS));
  EXPECT_STREQ(view, "magnet:?xt=1");
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(block));
}

TEST_F(SharedMemory, BlockIsGoneWhenItsLastHolderDiesOrCloses) {
  auto writer = Writer("left behind", "0");
  HANDLE held = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kUrlBlock);
  ASSERT_NE(held, nullptr);
  writer->Kill();
  // A kill only takes effect once the process has ended, so the wait comes before any check on who
  // still holds the block.
  writer->Wait();
  // This process still holds it: the text is there for others.
  EXPECT_EQ(EmptyInAnotherProcess(), "text left behind");
  CloseHandle(held);
  EXPECT_FALSE(Exists(kUrlBlock));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The writer dies while nobody else holds the block: a later writer never
  // waits on the dead one's text, and the reader finds nothing.
  auto dead = Writer("stale text", "0");
  dead->Kill();
  dead->Wait();
  EXPECT_EQ(EmptyInAnotherProcess(), "error " + std::to_string(ERROR_FILE_NOT_FOUND));
  auto fresh = Writer("", "0");
  HANDLE block = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kUrlBlock);
  ASSERT_NE(block, nullptr);
  auto* view = static_cast<const unsigned char*>(MapViewOfFile(block, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(view[i], 0) << i;  // zero-filled, not the old text
  UnmapViewOfFile(view);
  CloseHandle(block);
}

TEST_F(SharedMemory, InOneProcessAViewKeepsTheBlockAndNamesKeepTheirCase) {
  // A nonzero value set beforehand shows that a successful create resets the last error to 0,
  // which is how callers tell a new block from an existing one.
  SetLastError(99);
  HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256,
                                    u"Local\\GidSharedMemory");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  // The name without "Local\" leads to the same block. The call still returns a usable handle, and
  // only the last error says that the block was there already.
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256,
                                    u"GidSharedMemory");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(Exists(u"gidsharedmemory"));

  auto* first = static_cast<char*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* second = static_cast<char*>(MapViewOfFile(again, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_TRUE(first && second);
  // Written through one view and read through the other, which shows that both map the same
  // memory.
  std::strcpy(first, "0123456789abcdef 1 done");
  EXPECT_STREQ(second, "0123456789abcdef 1 done");

  // Holders are dropped one by one: with both handles closed two views remain, then one, then
  // none, and only then does the name disappear.
  CloseHandle(block);
  CloseHandle(again);
  EXPECT_TRUE(Exists(u"GidSharedMemory"));  // the views still hold it
  UnmapViewOfFile(first);
  EXPECT_TRUE(Exists(u"GidSharedMemory"));
  UnmapViewOfFile(second);
  EXPECT_FALSE(Exists(u"GidSharedMemory"));
  // The address was unmapped just above, so it no longer names a view and the call must fail.
  EXPECT_FALSE(UnmapViewOfFile(second));
}

TEST_F(SharedMemory, BadRequestsFail) {
  // With no file behind the block there is nothing to take a size from, so a size of 0 is an
  // error.
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, kUrlBlock),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE block =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 256, kUrlBlock);
  ASSERT_NE(block, nullptr);
  // Full access includes writing, which a read-only block can't grant.
  EXPECT_EQ(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // One byte more than the 256 the block has.
  EXPECT_EQ(MapViewOfFile(block, FILE_MAP_READ, 0, 0, 257), nullptr);
  // An offset must be a multiple of the 64 KB allocation granularity. 4096 also lies past the end
  // of the block, but the misalignment is what gets reported.
  EXPECT_EQ(MapViewOfFile(block, FILE_MAP_READ, 0, 4096, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
  void* view = MapViewOfFile(block, FILE_MAP_READ, 0, 0, 16);
  EXPECT_NE(view, nullptr);
  UnmapViewOfFile(view);
  CloseHandle(block);

  // An unnamed block is private to its handles.
  HANDLE unnamed = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, nullptr);
  ASSERT_NE(unnamed, nullptr);
  auto* bytes = static_cast<char*>(MapViewOfFile(unnamed, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(bytes, nullptr);
  // Index 63 is the last byte of the 64 requested.
  bytes[63] = 1;
  UnmapViewOfFile(bytes);
  CloseHandle(unnamed);
}

}  // namespace
