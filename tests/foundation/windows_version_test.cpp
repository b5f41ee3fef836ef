#include "foundation/windows_version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/modules.h"
#include "platform/os/settings.h"
#include "tests/support/pe_image.h"
#include "tests/support/prefix.h"

namespace {

// Settings for one case, removed afterwards.
class Settings {
 public:
  Settings(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto& [name, value] : values) {
      if (!value) continue;
      os::OverrideSetting(name, value);
      names_.push_back(name);
    }
  }
  ~Settings() {
    for (auto& name : names_) os::OverrideSetting(name, std::nullopt);
  }

 private:
  std::vector<std::string> names_;
};

TEST(WindowsVersion, Classification) {
  struct Case {
    const char* version;   // GetVersionExW; nullptr: the default 6.2.9200
    const char* platform;  // nullptr: NT
    const char* product;   // nullptr: workstation
    const char* nt;        // RtlGetNtVersionNumbers; nullptr: the default 10.0.19045
    int code;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, 12},
      {nullptr, nullptr, nullptr, "10.0.21995", 12},
      {nullptr, nullptr, nullptr, "10.0.21996", 13},
      {nullptr, nullptr, nullptr, "6.3.9600", 11},
      {nullptr, nullptr, nullptr, "6.4.9841", 12},
      {nullptr, nullptr, nullptr, "6.2.9200", 10},
      {nullptr, nullptr, nullptr, "10.1.0", 10},
      {nullptr, nullptr, "3", nullptr, 0},          // a server of 6.2 and later
      {"10.0.19045", nullptr, nullptr, nullptr, 12},  // a manifested program asks ntdll all the same
      {"6.1.7601", nullptr, nullptr, nullptr, 8},
      {"6.1.7601", nullptr, "3", nullptr, 9},
      {"6.0.6002", nullptr, nullptr, nullptr, 7},
      {"6.0.6002", nullptr, "2", nullptr, 9},
      {"5.2.3790", nullptr, nullptr, nullptr, 5},
      {"5.1.2600", nullptr, nullptr, nullptr, 6},
      {"5.0.2195", nullptr, nullptr, nullptr, 3},
      {"5.3.0", nullptr, nullptr, nullptr, 0},
      {"4.0.1381", nullptr, nullptr, nullptr, 4},
      {"4.10.67766222", "1", nullptr, nullptr, 1},  // 98: build 0x040A0ACE
      {"4.90.73010104", "1", nullptr, nullptr, 2},  // Me: build 0x045A0BB8
      {"3.10.0", "0", nullptr, nullptr, 0},         // Win32s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.version ? c.version : "-") << " " << (c.nt ? c.nt : "-"));
    Settings settings({{"windows_version", c.version},
                       {"windows_platform", c.platform},
                       {"windows_product_type", c.product},
                       {"nt_version", c.nt}});
    EXPECT_EQ(GetWindowsVersion(), c.code);
  }
}

TEST(WindowsVersion, WithoutNtdllTheKernelFileDecides) {
  testsupport::TempPrefix prefix;
  os::HideExportForTesting("ntdll.dll", "RtlGetNtVersionNumbers", true);
  EXPECT_EQ(GetWindowsVersion(), 10);  // no kernel file to read: "any later version"
  std::filesystem::create_directories(prefix / "Windows/system32");
  testsupport::PeImageOptions kernel;
  kernel.file_version_ms = 0x00060003;  // 6.3
  std::ofstream(prefix / "Windows/system32/ntoskrnl.exe", std::ios::binary) << testsupport::MakePeImage(kernel);
  EXPECT_EQ(GetWindowsVersion(), 11);
  DWORD high = 0, low = 0;
  EXPECT_TRUE(GetFileVersionNumbers(u"C:\\Windows\\system32\\ntoskrnl.exe", high, low));
  EXPECT_EQ(high, 0x00060003u);
  EXPECT_FALSE(GetFileVersionNumbers(u"C:\\Windows\\system32\\missing.exe", high, low));
  os::HideExportForTesting("ntdll.dll", "RtlGetNtVersionNumbers", false);
}

TEST(WindowsVersion, OsVersionIds) {
  EXPECT_EQ(GetOsVersionId(), 14);  // 64-bit Windows 10 by default
  struct Case {
    int code;
    bool wide;
    int id;
  };
  const Case cases[] = {{12, true, 14}, {8, false, 5},  {0, false, 0}, {0, true, 1},  {13, true, 16},
                        {6, false, 1},  {7, true, 4},   {9, false, 7}, {10, true, 10}, {11, false, 11},
                        {1, true, 1},   {5, false, 0}};
  for (const auto& c : cases) EXPECT_EQ(OsVersionIdOf(c.code, c.wide), c.id) << c.code << " " << c.wide;
}

}  // namespace
