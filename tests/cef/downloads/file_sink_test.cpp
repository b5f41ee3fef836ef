// The file sink a download writes through, on real files in a temporary prefix.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "cef/downloads/file_sink.h"
#include "tests/support/prefix.h"

namespace {

// Half a megabyte in network-sized chunks stays in the sink's buffer (one
// large write at the end, not two small ones per chunk), and all of it is
// in the file once the sink is closed.
TEST(FileSink, ChunksGatherInTheWriteBufferAndAllReachTheFile) {
  testsupport::TempPrefix prefix;
  CFileDownloadSink sink(u"C:\\download.bin");
  sink.set_expected_size(500ull * 1024 * 1024);  // a large installer
  ASSERT_TRUE(sink.Open());
  std::string chunk(16 * 1024, 'x');
  for (int i = 0; i < 32; ++i) ASSERT_EQ(sink.Write(chunk.data(), chunk.size()), static_cast<int>(chunk.size()));
  EXPECT_EQ(std::filesystem::file_size(prefix / "download.bin"), 0u);
  sink.Close();
  EXPECT_FALSE(sink.failed());
  EXPECT_EQ(sink.written(), 32 * 16 * 1024);
  EXPECT_EQ(std::filesystem::file_size(prefix / "download.bin"), 32u * 16 * 1024);
}

TEST(FileSink, TheWriteBufferIsSizedToWhatTheTransferWrites) {
  struct Case {
    std::uint64_t expected;
    std::size_t buffer;
  };
  const Case cases[] = {{0, 64 * 1024},          // unknown
                        {1, 4096},               // never below a disk block
                        {16 * 1024, 16 * 1024},  // a picture
                        {300000, 303104},        // rounded up to whole blocks
                        {1 << 20, 1 << 20},
                        {2ull << 30, 1 << 20}};  // never above 1 MiB
  for (const Case& c : cases) EXPECT_EQ(CFileDownloadSink::WriteBufferFor(c.expected), c.buffer) << c.expected;
}

}  // namespace
