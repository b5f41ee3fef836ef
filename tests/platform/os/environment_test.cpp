#include "platform/os/environment.h"
#include "platform/os/module_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/os/host_environment.h"
#include "platform/os/last_error.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/platform/os/tester_prefix.h"
#include "tests/support/prefix.h"

namespace {

using WindowsEnvironmentTest = TesterPrefixTest;

std::u16string Get(const char16_t* name) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return u"<unset>";
  std::u16string value(size, u'#');
  DWORD n = GetEnvironmentVariableW(name, value.data(), size);
  EXPECT_EQ(n + 1, size);
  value.resize(n);
  return value;
}

TEST_F(WindowsEnvironmentTest, HoldsTheWow64ViewOfThePrefix) {
  const std::pair<const char16_t*, std::u16string> expected[] = {
      {u"APPDATA", u"C:\\Users\\tester\\AppData\\Roaming"},
      {u"appdata", u"C:\\Users\\tester\\AppData\\Roaming"},
      {u"LOCALAPPDATA", u"C:\\Users\\tester\\AppData\\Local"},
      {u"ProgramFiles", u"C:\\Program Files (x86)"},
      {u"ProgramFiles(x86)", u"C:\\Program Files (x86)"},
      {u"ProgramW6432", u"C:\\Program Files"},
      {u"CommonProgramFiles", u"C:\\Program Files (x86)\\Common Files"},
      {u"CommonProgramW6432", u"C:\\Program Files\\Common Files"},
      {u"PROCESSOR_ARCHITECTURE", u"x86"},
      {u"PROCESSOR_ARCHITEW6432", u"AMD64"},
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"USERPROFILE", u"C:\\Users\\tester"},
      {u"HOMEDRIVE", u"C:"},
      {u"HOMEPATH", u"\\Users\\tester"},
      {u"USERNAME", u"tester"},
      {u"TEMP", u"C:\\Users\\tester\\AppData\\Local\\Temp"},
      {u"SystemRoot", u"C:\\Windows"},
      {u"WINDIR", u"C:\\Windows"},
      {u"ComSpec", u"C:\\Windows\\system32\\cmd.exe"},
      {u"OS", u"Windows_NT"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Get(name), value) << os::Utf16ToUtf8(name);
  EXPECT_NE(Get(u"path").find(u"C:\\Windows\\system32;"), std::u16string::npos);
  EXPECT_NE(Get(u"NUMBER_OF_PROCESSORS"), u"<unset>");
  EXPECT_NE(Get(u"COMPUTERNAME"), u"<unset>");
  // The host environment is not part of it.
  EXPECT_EQ(Get(u"HOME"), u"<unset>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST_F(WindowsEnvironmentTest, On32BitWindowsThereIsNoWow64View) {
  os::OverrideSetting("wow64", "0");
  os::ResetWindowsEnvironment();
  std::u16string files = Get(u"ProgramFiles");
  std::u16string common = Get(u"CommonProgramFiles");
  std::u16string native = Get(u"PROCESSOR_ARCHITEW6432");
  std::u16string w6432 = Get(u"ProgramW6432");
  std::u16string x86 = Get(u"ProgramFiles(x86)");
  os::OverrideSetting("wow64", std::nullopt);
  EXPECT_EQ(files, u"C:\\Program Files");
  EXPECT_EQ(common, u"C:\\Program Files\\Common Files");
  EXPECT_EQ(native, u"<unset>");
  EXPECT_EQ(w6432, u"<unset>");
  EXPECT_EQ(x86, u"<unset>");
}

TEST_F(WindowsEnvironmentTest, SetGetAndRemoveIgnoreCase) {
  std::u16string runtime = u"Z:\\opt\\orlenmark\\cef";
  std::u16string previous = Get(u"path");
  ASSERT_TRUE(SetEnvironmentVariableW(u"path", (runtime + u";" + previous).c_str()));
  EXPECT_EQ(Get(u"PATH"), runtime + u";" + previous);
  ASSERT_TRUE(SetEnvironmentVariableW(u"ComSpec", (runtime + u"\\dummy_cmd.exe").c_str()));
  EXPECT_EQ(Get(u"COMSPEC"), runtime + u"\\dummy_cmd.exe");
  // The name keeps the case it was first given.
  bool found = false;
  for (const auto& [name, value] : os::WindowsEnvironment()) found |= name == u"Path";
  EXPECT_TRUE(found);
  // Sizes: too small a buffer gets nothing and the size needed.
  WCHAR small[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(GetEnvironmentVariableW(u"OS", small, 4), 11u);
  EXPECT_EQ(small[0], u'#');
  EXPECT_EQ(GetEnvironmentVariableW(u"OS", small, 0), 11u);

  const WCHAR* before = _wgetenv(u"APPDATA");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(std::u16string(before), u"C:\\Users\\tester\\AppData\\Roaming");
  ASSERT_TRUE(SetEnvironmentVariableW(u"APPDATA", nullptr));
  EXPECT_EQ(_wgetenv(u"appdata"), nullptr);
  EXPECT_EQ(std::u16string(before), u"C:\\Users\\tester\\AppData\\Roaming");  // still readable
  EXPECT_FALSE(SetEnvironmentVariableW(u"", u"x"));
  EXPECT_FALSE(SetEnvironmentVariableW(u"a=b", u"x"));
}

TEST_F(WindowsEnvironmentTest, ExpandsWithWindowsRules) {
  SetEnvironmentVariableW(u"EMPTY", u"");
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"%APPDATA%\\Tencent", u"C:\\Users\\tester\\AppData\\Roaming\\Tencent"},
      {u"%appdata%\\x", u"C:\\Users\\tester\\AppData\\Roaming\\x"},
      {u"%ProgramFiles%\\a;%windir%", u"C:\\Program Files (x86)\\a;C:\\Windows"},
      {u"%NOSUCH%\\x", u"%NOSUCH%\\x"},
      {u"%NOSUCH%OS%", u"%NOSUCH%OS%"},
      {u"100%", u"100%"},
      {u"50% of %OS%", u"50% of %OS%"},
      {u"%%", u"%%"},
      {u"a%EMPTY%b", u"ab"},
      {u"%OS%%OS%", u"Windows_NTWindows_NT"},
      {u"", u""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(os::Utf16ToUtf8(text));
    DWORD needed = ExpandEnvironmentStringsW(text, nullptr, 0);
    EXPECT_EQ(needed, expected.size() + 1);
    std::u16string out(needed, u'#');
    EXPECT_EQ(ExpandEnvironmentStringsW(text, out.data(), needed), needed);
    EXPECT_EQ(std::u16string(out.c_str()), expected);
  }
}

TEST(HostEnvironment, IsTheHostsPlusTheSettings) {
  testsupport::TempPrefix prefix;
  os::OverrideSetting("registry_db", "/tmp/x.db");
  ::setenv("ORLENMARK_TEST_MARK", "kept", 1);
  SetEnvironmentVariableW(u"Path", u"C:\\only\\windows");
  auto block = os::HostChildEnvironment();
  os::OverrideSetting("registry_db", std::nullopt);
  ::unsetenv("ORLENMARK_TEST_MARK");
  auto has = [&](const std::string& entry) {
    return std::find(block.begin(), block.end(), entry) != block.end();
  };
  EXPECT_TRUE(has("ORLENMARK_PREFIX=" + prefix.host()));
  EXPECT_TRUE(has("ORLENMARK_REGISTRY_DB=/tmp/x.db"));
  EXPECT_TRUE(has("ORLENMARK_TEST_MARK=kept"));
  EXPECT_TRUE(has("ORLENMARK_PROGRAM_DIR=" + os::ProgramHostDir()));
  const char* host_path = std::getenv("PATH");
  ASSERT_NE(host_path, nullptr);
  EXPECT_TRUE(has(std::string("PATH=") + host_path));
  bool user_named = false;
  for (const auto& entry : block) {
    EXPECT_EQ(entry.find("C:\\only"), std::string::npos) << entry;
    user_named |= entry.rfind("ORLENMARK_USER_NAME=", 0) == 0 && entry.size() > 20;
  }
  EXPECT_TRUE(user_named);
  os::ResetWindowsEnvironment();
}

}  // namespace
