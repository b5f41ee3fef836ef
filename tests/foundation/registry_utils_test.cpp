/*
 * Checks two registry helpers against keys that the tests create themselves: one asks whether a
 * key path exists, the other reads a text value. Each test makes a TempPrefix before it touches
 * the registry, then writes its keys and values through the Win32-style calls and compares what
 * the helpers return. Failed reads are checked for their effect on the output string as well as
 * for their result.
 */
#include "foundation/registry_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/registry.h"
#include "tests/support/prefix.h"

namespace {

// A failed ASSERT here ends this helper but not the test that called it. The view flag is added to
// the access mask and chooses the 32-bit or 64-bit side; 0 leaves the default.
void MakeKey(HKEY root, const char16_t* path, REGSAM view) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(RegistryUtils, RegKeyExistsLooksInBothViews) {
  testsupport::TempPrefix prefix;
  MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor32\\App", KEY_WOW64_32KEY);
  MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor64\\App", KEY_WOW64_64KEY);
  MakeKey(HKEY_CURRENT_USER, u"Software\\Mine", 0);
  MakeKey(HKEY_CLASSES_ROOT, u".demo", 0);
  struct Case {
    const char16_t* path;
    bool exists;
  };
  const Case cases[] = {
      {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor32\\App", true},
      {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor64\\App", true},  // found in the 64-bit view
      {u"hkey_local_machine\\software\\vendor32", true},
      {u"HKEY_CURRENT_USER\\Software\\Mine", true},
      {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing", false},
      {u"HKEY_CLASSES_ROOT\\.demo", false},  // only the two roots are known
      {u"HKLM\\SOFTWARE\\Vendor32", false},
      {u"HKEY_LOCAL_MACHINE", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    // Copying char by char narrows the UTF-16 path, which is enough for the ASCII paths in the
    // table.
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(RegKeyExists(c.path), c.exists);
  }
}

TEST(RegistryUtils, QueryRegStringValueTakesTextTypesOnly) {
  testsupport::TempPrefix prefix;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Values", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // The size is the string's own length in bytes, so a terminator is stored only if the string
  // contains one. "plain" counts 21 units, 20 of text and a zero, while "inner" stores 5 units
  // with a zero in the middle and reads back as "ab".
  auto set = [&](const char16_t* name, DWORD type, const std::u16string& data) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size() * sizeof(char16_t))),
              ERROR_SUCCESS);
  };
  set(u"plain", REG_SZ, std::u16string(u"C:\\Program Files\\App\0", 21));
  set(u"expand", REG_EXPAND_SZ, u"%TEMP%\\x");  // stored without a terminator
  set(u"inner", REG_SZ, std::u16string(u"ab\0cd", 5));
  set(u"empty", REG_SZ, u"");
  const DWORD number = 5;
  ASSERT_EQ(RegSetValueExW(key, u"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);

  std::u16string text;
  ASSERT_TRUE(QueryRegStringValue(key, u"plain", text));
  EXPECT_EQ(text, u"C:\\Program Files\\App");
  ASSERT_TRUE(QueryRegStringValue(key, u"expand", text));
  EXPECT_EQ(text, u"%TEMP%\\x");  // not expanded
  ASSERT_TRUE(QueryRegStringValue(key, u"inner", text));
  EXPECT_EQ(text, u"ab");
  ASSERT_TRUE(QueryRegStringValue(key, u"empty", text));
  EXPECT_EQ(text, u"");
  // A marker for the three failing reads below: wrong type, missing value and null key must all
  // leave the output as it was.
  text = u"kept";
  EXPECT_FALSE(QueryRegStringValue(key, u"number", text));
  EXPECT_FALSE(QueryRegStringValue(key, u"missing", text));
  EXPECT_FALSE(QueryRegStringValue(nullptr, u"plain", text));
  EXPECT_EQ(text, u"kept");
  RegCloseKey(key);
}

}  // namespace
