// The file sink a download writes through, on real files in a temporary prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "cef/downloads/file_sink.h"
#include "tests/support/prefix.h"

namespace {

// A large installer arrives in network-sized chunks (here smaller than a
// TLS record): they gather in the sink's buffer, so the file grows in whole
// buffers, never by more than 16 KiB at a time (a larger write makes the
// kernel take large page-cache folios, costly where freed memory went back
// to the host), and all of it is in the file once the sink is closed.
TEST(FileSink, ChunksGatherIntoWritesOfAtMost16KiBAndAllReachTheFile) {
  testsupport::TempPrefix prefix;
  CFileDownloadSink sink(u"C:\\download.bin");
  sink.set_expected_size(500ull * 1024 * 1024);
  ASSERT_TRUE(sink.Open());
  constexpr std::uintmax_t kMostPerWrite = 16 * 1024;
  std::string chunk(3000, 'x');
  ASSERT_EQ(sink.Write(chunk.data(), chunk.size()), static_cast<int>(chunk.size()));
  EXPECT_EQ(std::filesystem::file_size(prefix / "download.bin"), 0u) << "a small chunk waits in the buffer";
  std::uintmax_t before = 0, grown_at_most = 0, total = chunk.size();
  for (int i = 0; i < 700; ++i) {  // 2 MiB
    ASSERT_EQ(sink.Write(chunk.data(), chunk.size()), static_cast<int>(chunk.size()));
    total += chunk.size();
    std::uintmax_t now = std::filesystem::file_size(prefix / "download.bin");
    grown_at_most = std::max(grown_at_most, now - before);
    before = now;
  }
  EXPECT_GT(before, 0u);
  EXPECT_LE(grown_at_most, kMostPerWrite);
  EXPECT_LT(total - before, kMostPerWrite) << "only the last part waits";
  sink.Close();
  EXPECT_FALSE(sink.failed());
  EXPECT_EQ(sink.written(), static_cast<long long>(total));
  EXPECT_EQ(std::filesystem::file_size(prefix / "download.bin"), total);
}

TEST(FileSink, TheWriteBufferIsSizedToWhatTheTransferWrites) {
  struct Case {
    std::uint64_t expected;
    std::size_t buffer;
  };
  const Case cases[] = {{0, 16 * 1024},          // unknown
                        {1, 4096},               // never below a disk block
                        {5000, 8192},            // rounded up to whole blocks
                        {16 * 1024, 16 * 1024},  // a picture
                        {300000, 16 * 1024},
                        {2ull << 30, 16 * 1024}};  // never above 16 KiB
  for (const Case& c : cases) EXPECT_EQ(CFileDownloadSink::WriteBufferFor(c.expected), c.buffer) << c.expected;
}

}  // namespace
