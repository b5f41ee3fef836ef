// What the download tests share: a temporary prefix, a catalogue server whose
// static files are a folder the test fills, the process-wide server API
// pointed at it, and a window that records what is posted to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/foundation/recording_window.h"
#include "tests/foundation/server_fixture.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/own_program_folder.h"
#include "tests/support/prefix.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace testsupport {

// The icon cache, a never-destroyed singleton, fixes its program folder at
// its first use: one of this test process's own.
inline testing::Environment* const kOwnProgramFolder = testing::AddGlobalTestEnvironment(new OwnProgramFolder);

// The byte pattern of the server's test downloads (/_test/file and friends).
inline std::string PatternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7) % 251);
  return bytes;
}

inline std::string ReadHostFile(const std::string& path) { return CatalogueServer::ReadText(path); }

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A tiny valid PNG (1 x 1).
inline std::string PngBytes() {
  return std::string(
      "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
      "c\xf8\x0f\0\x01\x01\x01\0\x18\xdd\x8d\xb4\0\0\0\0IEND\xae\x42\x60\x82",
      67);
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << "the catalogue server did not start";
    // The tests count the connections of the packages' origin: the reports a
    // task sends while it probes and downloads go to an origin of their own.
    PointServerApiAt(server_, SignedApiOrigin::kOwn);
  }

  std::string Url(const std::string& path) const { return server_.base_url() + path; }
  std::u16string WUrl(const std::string& path) const { return os::Utf8ToUtf16(Url(path)); }
  void Serve(const std::string& path, const std::string& bytes) { WriteHostFile(site_ / path, bytes); }

  // The demo catalogue's programs, so that a scan after an install matches
  // them and finds their main files.
  static bool SeedSite(const TempDir& site) {
    WriteHostFile(site / "catalogue/softwares.json",
                  CatalogueServer::ReadText(OM_SOURCE_DIR "/demo/catalogue/softwares.json"));
    return true;
  }

  TempPrefix prefix_;
  TempDir site_;
  bool seeded_ = SeedSite(site_);
  CatalogueServer server_{{"--demo", site_.path(), "--no-ini"}};
  RecordingWindow window_;
};

}  // namespace testsupport
