#include "platform/os/module_file.h"

#include <gtest/gtest.h>

#include "platform/os/last_error.h"
#include "platform/os/settings.h"
#include "tests/support/prefix.h"

namespace {

class ProgramDir {
 public:
  explicit ProgramDir(const std::string& host) { os::OverrideSetting("program_dir", host); }
  ~ProgramDir() { os::OverrideSetting("program_dir", std::nullopt); }
};

TEST(ModuleFile, NamesOrlenmarkExeInTheProgramFolder) {
  WCHAR buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::u16string path(buffer, n);
  EXPECT_EQ(path.substr(0, 3), u"Z:\\");  // the executable's folder seen through Z:
  EXPECT_EQ(path, os::ProgramFolder() + u"Orlenmark.exe");
  EXPECT_EQ(os::ProgramFolder().back(), u'\\');

  testsupport::TempPrefix prefix;
  ProgramDir dir(prefix / "bin/");
  n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  EXPECT_EQ(std::u16string(buffer, n), u"C:\\bin\\Orlenmark.exe");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(ModuleFile, LongPathIsCutToTheBuffer) {
  std::string folder = "/opt/" + std::string(150, 'd');
  ProgramDir dir(folder);
  std::u16string full = u"Z:\\opt\\" + std::u16string(150, u'd') + u"\\Orlenmark.exe";
  WCHAR buffer[128];
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 128), 128u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(buffer), full.substr(0, 127));

  // Exactly the length without room for the zero is too small as well.
  std::u16string exact(full.size(), u'#');
  EXPECT_EQ(GetModuleFileNameW(nullptr, exact.data(), static_cast<DWORD>(full.size())),
            static_cast<DWORD>(full.size()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
