#include "platform/os/file_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/os/last_error.h"
#include "tests/support/pe_image.h"
#include "tests/support/prefix.h"

namespace {

using testsupport::MakePeImage;
using testsupport::PeImageOptions;

void WriteBytes(const std::string& host_path, const std::string& bytes) {
  std::ofstream(host_path, std::ios::binary) << bytes;
}

// The fixed version of a file through the three calls, as the program asks.
bool ReadFixedVersion(const char16_t* path, VS_FIXEDFILEINFO& out) {
  DWORD handle = 7;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  EXPECT_EQ(handle, 0u);
  if (size == 0) return false;
  std::string block(size, '\0');
  if (!GetFileVersionInfoW(path, handle, size, block.data())) return false;
  LPVOID info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", &info, &length)) return false;
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  out = *static_cast<VS_FIXEDFILEINFO*>(info);
  return true;
}

TEST(FileVersion, ReadsTheFixedVersionOfPeFiles) {
  testsupport::TempPrefix prefix;
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus);
    PeImageOptions options;
    options.pe32_plus = plus;
    options.file_version_ms = 0x00060003;
    options.file_version_ls = 0x25800001;
    WriteBytes(prefix / "kernel.exe", MakePeImage(options));
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(ReadFixedVersion(u"C:\\kernel.exe", info));
    EXPECT_EQ(info.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(info.dwFileVersionMS, 0x00060003u);
    EXPECT_EQ(info.dwFileVersionLS, 0x25800001u);
  }
  std::string block(8, '\0');
  LPVOID info = nullptr;
  UINT length = 0;
  WriteBytes(prefix / "kernel.exe", MakePeImage());
  block.resize(GetFileVersionInfoSizeW(u"C:\\kernel.exe", nullptr));
  ASSERT_TRUE(GetFileVersionInfoW(u"C:\\kernel.exe", 0, static_cast<DWORD>(block.size()), block.data()));
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &info, &length));
}

TEST(FileVersion, FilesWithoutAVersionBlockHaveNone) {
  testsupport::TempPrefix prefix;
  const std::string good = MakePeImage();
  PeImageOptions icons;
  icons.resource_type = 14;
  std::string far_header = good;
  testsupport::PutU32(far_header, 0x3C, 0x7FFFFFF0u);
  std::string huge_entry = good;
  testsupport::PutU32(huge_entry, 0x200 + 0x4C, 0xFFFFFFF0u);
  std::string bad_signature = good;
  testsupport::PutU32(bad_signature, 0x200 + 0x58 + 40, 0x12345678u);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"text", "just text, not a program"},
      {"empty", ""},
      {"icons only", MakePeImage(icons)},
      {"cut short", good.substr(0, good.size() - 40)},
      {"headers only", good.substr(0, 0x200)},
      {"header offset past the end", far_header},
      {"data entry larger than the file", huge_entry},
      {"damaged fixed info", bad_signature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(prefix / "f.exe", c.bytes);
    VS_FIXEDFILEINFO info{};
    EXPECT_FALSE(ReadFixedVersion(u"C:\\f.exe", info));
  }
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\missing.exe", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
