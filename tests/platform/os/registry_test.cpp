#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/registry_store.h"
#include "platform/os/settings.h"
#include "tests/support/prefix.h"
#include "tests/support/wait_until.h"

namespace {

std::string Bytes(std::u16string_view text, bool terminator = true) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  if (terminator) bytes.append(2, '\0');
  return bytes;
}

class RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    os::OverrideSetting("registry_hklm_readonly", std::nullopt);
    os::OverrideSetting("wow64", std::nullopt);
  }

  HKEY Create(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    return key;
  }
  void Make(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
    RegCloseKey(Create(root, path, sam));
  }
  LSTATUS Open(HKEY root, const char16_t* path, REGSAM sam, HKEY* key = nullptr) {
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(root, path, 0, sam, &opened);
    if (key)
      *key = opened;
    else if (opened)
      RegCloseKey(opened);
    return status;
  }
  bool Exists(HKEY root, const char16_t* path, REGSAM sam = KEY_READ) {
    return Open(root, path, sam) == ERROR_SUCCESS;
  }
  void SetString(HKEY key, const char16_t* name, std::u16string_view text, DWORD type = REG_SZ) {
    std::string bytes = Bytes(text);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  std::vector<std::u16string> SubKeys(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      DWORD chars = 256;
      LSTATUS status = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(status, ERROR_SUCCESS);
      if (status != ERROR_SUCCESS) break;
      names.emplace_back(name, chars);
    }
    return names;
  }
  std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      DWORD chars = 256;
      LSTATUS status = RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(status, ERROR_SUCCESS);
      if (status != ERROR_SUCCESS) break;
      names.emplace_back(name, chars);
    }
    return names;
  }

  testsupport::TempPrefix prefix_;
};

constexpr REGSAM k32 = KEY_READ | KEY_WOW64_32KEY;
constexpr REGSAM k64 = KEY_READ | KEY_WOW64_64KEY;

TEST_F(RegistryTest, ThirtyTwoBitViewRedirectsMachineSoftware) {
  Make(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App32");
  Make(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App64",
       KEY_ALL_ACCESS | KEY_WOW64_64KEY);

  const char16_t* uninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  std::u16string app32 = std::u16string(uninstall) + u"App32";
  std::u16string app64 = std::u16string(uninstall) + u"App64";
  // Without a flag the program sees the 32-bit view.
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, app32.c_str(), KEY_READ));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, app32.c_str(), k32));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, app32.c_str(), k64));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, app64.c_str(), k64));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, app64.c_str(), k32));
  // A path that names WOW6432Node is the 32-bit key in both views.
  const char16_t* explicit32 =
      u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App32";
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, explicit32, k64));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, explicit32, k32));

  // Opening below an open key follows the view of that open.
  HKEY software = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE", k64, &software), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(software, (std::u16string(uninstall + 9) + u"App64").c_str(), k64));
  EXPECT_TRUE(Exists(software, (std::u16string(uninstall + 9) + u"App32").c_str(), k32));
  RegCloseKey(software);
  HKEY microsoft64 = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft", k64, &microsoft64), ERROR_SUCCESS);
  // Past the point where the views part, a flag changes nothing.
  EXPECT_TRUE(Exists(microsoft64, u"Windows\\CurrentVersion\\Uninstall\\App64", k32));
  RegCloseKey(microsoft64);
}

TEST_F(RegistryTest, SharedKeysLookTheSameInBothViews) {
  Make(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserApp");
  Make(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Network\\X");
  Make(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Installer\\Products\\ABC");
  for (REGSAM sam : {k32, k64, REGSAM{KEY_READ}}) {
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER,
                       u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserApp", sam));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Network\\X", sam));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Installer\\Products\\ABC", sam));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, u"Installer\\Products\\ABC", sam));
  }
}

TEST_F(RegistryTest, ClassesRootMergesMachineAndUserClasses) {
  const char16_t* clsid = u"CLSID\\{4F061123-5FD1-41C4-8981-97CC8C634AA5}";
  HKEY key = Create(HKEY_CLASSES_ROOT, clsid, KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  SetString(key, nullptr, u"卸载软件");
  RegCloseKey(key);
  // The 32-bit view keeps COM classes under Classes\WOW6432Node.
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE,
                     u"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{4F061123-5FD1-41C4-8981-97CC8C634AA5}",
                     k64));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, clsid, k32));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, clsid, k64));

  // A class of the user hides the machine's one of the same name.
  HKEY machine = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.demo");
  SetString(machine, nullptr, u"machine");
  RegCloseKey(machine);
  HKEY user = Create(HKEY_CURRENT_USER, u"Software\\Classes\\.demo");
  SetString(user, nullptr, u"user");
  RegCloseKey(user);
  HKEY merged = nullptr;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u".demo", KEY_READ, &merged), ERROR_SUCCESS);
  WCHAR text[16] = {};
  DWORD bytes = sizeof(text);
  ASSERT_EQ(RegQueryValueExW(merged, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"user");
  RegCloseKey(merged);
}

TEST_F(RegistryTest, OneViewWhenNotUnderWow64) {
  os::OverrideSetting("wow64", "0");
  Make(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Acme", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Acme", k64));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Acme", k64));
}

TEST_F(RegistryTest, SubKeysEnumerateInUpperCaseOrderAndValuesInCreationOrder) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Order");
  // '_' sorts after the letters once they are upper case, before them otherwise.
  for (const char16_t* name : {u"b", u"_z", u"A", u"c", u"Ab"}) Make(key, name);
  EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"A", u"Ab", u"b", u"c", u"_z"}));

  for (const char16_t* name : {u"zeta", u"alpha", u"Mu"}) SetString(key, name, u"1");
  SetString(key, u"ALPHA", u"2");  // rewriting keeps the place and the first spelling
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"zeta", u"alpha", u"Mu"}));
  ASSERT_EQ(RegDeleteValueW(key, u"zeta"), ERROR_SUCCESS);
  SetString(key, u"zeta", u"3");
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"alpha", u"Mu", u"zeta"}));

  WCHAR small[2];
  DWORD chars = 2;
  EXPECT_EQ(RegEnumKeyExW(key, 1, small, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(RegEnumValueW(key, 0, small, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(key);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\AcMe Ltd\\Écran");
  SetString(key, u"DisplayName", u"Demo");
  RegCloseKey(key);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"SOFTWARE\\acme ltd\\éCRAN", KEY_READ, &key), ERROR_SUCCESS);
  WCHAR text[16] = {};
  DWORD bytes = sizeof(text);
  EXPECT_EQ(RegQueryValueExW(key, u"DISPLAYNAME", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Demo");
  EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{u"DisplayName"});
  RegCloseKey(key);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software", KEY_READ, &key), ERROR_SUCCESS);
  auto names = SubKeys(key);
  EXPECT_NE(std::find(names.begin(), names.end(), u"AcMe Ltd"), names.end());
  RegCloseKey(key);
  // Creating with another spelling opens the same key.
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\ACME LTD", 0, nullptr, 0, KEY_READ, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytes) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Types");
  struct Case {
    const char16_t* name;
    DWORD type;
    std::string data;
  };
  const Case cases[] = {
      {u"sz", REG_SZ, Bytes(u"强力卸载")},
      {u"unterminated", REG_SZ, Bytes(u"abc", false)},
      {u"expand", REG_EXPAND_SZ, Bytes(u"%ProgramFiles%\\Demo")},
      {u"multi", REG_MULTI_SZ, Bytes(std::u16string(u"one\0two\0", 8))},
      {u"dword", REG_DWORD, std::string("\x01\x02\x03\x04", 4)},
      {u"qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {u"binary", REG_BINARY, std::string("\x00\xff\x10", 3)},
      {u"empty", REG_BINARY, std::string()},
  };
  for (const Case& c : cases)
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                             static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(size, c.data.size());
    std::string got(size + 4, '\x7f');
    DWORD exact = size;
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, reinterpret_cast<BYTE*>(got.data()), &exact),
              ERROR_SUCCESS);
    EXPECT_EQ(got.substr(0, size), c.data);
    EXPECT_EQ(got.substr(size), std::string(4, '\x7f'));  // nothing written past the data
  }
  // Too small a buffer: ERROR_MORE_DATA, the size needed, the buffer untouched.
  BYTE four[4] = {9, 9, 9, 9};
  DWORD size = sizeof(four);
  EXPECT_EQ(RegQueryValueExW(key, u"qword", nullptr, nullptr, four, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(four[0], 9);
  // Shorter data fits and leaves the rest of the buffer as it was.
  DWORD number = 0;
  size = sizeof(number);
  EXPECT_EQ(RegQueryValueExW(key, u"binary", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(number, 0x10ff00u);
  EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Default");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  SetString(key, nullptr, u"value");
  EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{u""});
  EXPECT_EQ(RegDeleteValueW(key, u""), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyMachineRefusesWritesUnderHklmAndClassesRoot) {
  Make(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old");
  os::OverrideSetting("registry_hklm_readonly", "1");
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\"
                            u"NameSpace\\{4F061123-5FD1-41C4-8981-97CC8C634AA5}",
                            0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{X}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_ACCESS_DENIED);
  // The scanner's full-access open lists nothing; reading still works.
  const char16_t* uninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, uninstall, KEY_ALL_ACCESS | KEY_WOW64_32KEY), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, uninstall, k32), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE,
                            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old",
                            KEY_WOW64_32KEY, 0),
            ERROR_ACCESS_DENIED);
  BYTE one = 1;
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"x", 0, REG_BINARY, &one, 1), ERROR_ACCESS_DENIED);
  // The user's part stays writable.
  key = Create(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit");
  SetString(key, u"LastKey", u"HKEY_LOCAL_MACHINE\\SOFTWARE");
  RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesCarryTheRightsTheyWereOpenedWith) {
  Make(HKEY_CURRENT_USER, u"Software\\Rights");
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Rights", KEY_READ, &key), ERROR_SUCCESS);
  BYTE one = 1;
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_BINARY, &one, 1), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Rights", KEY_SET_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_BINARY, &one, 1), ERROR_SUCCESS);
  WCHAR name[8];
  DWORD chars = 8;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_BINARY, &one, 1), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DeletingKeysDeepestFirst) {
  const REGSAM sam = KEY_ALL_ACCESS | KEY_WOW64_32KEY;
  Make(HKEY_CLASSES_ROOT, u"CLSID\\{C}\\Shell\\Open\\command", sam);
  Make(HKEY_CLASSES_ROOT, u"CLSID\\{C}\\DefaultIcon", sam);
  // A key with subkeys is refused, so a wrong order shows.
  EXPECT_EQ(RegDeleteKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{C}\\Shell", KEY_WOW64_32KEY, 0), ERROR_ACCESS_DENIED);
  for (const char16_t* path : {u"CLSID\\{C}\\DefaultIcon", u"CLSID\\{C}\\Shell\\Open\\command",
                               u"CLSID\\{C}\\Shell\\Open", u"CLSID\\{C}\\Shell", u"CLSID\\{C}"})
    EXPECT_EQ(RegDeleteKeyExW(HKEY_CLASSES_ROOT, path, KEY_WOW64_32KEY, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{C}", KEY_WOW64_32KEY, 0), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, u"CLSID\\{C}", k32));

  HKEY tree = Create(HKEY_CURRENT_USER, u"Software\\Tree\\a\\b");
  SetString(tree, u"v", u"x");
  RegCloseKey(tree);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Tree"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Tree"));
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software"));
}

TEST_F(RegistryTest, AHandleToADeletedKeyFails) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Gone");
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Gone"), ERROR_SUCCESS);
  Make(HKEY_CURRENT_USER, u"Software\\Gone");  // a new key of the same name is another key
  BYTE one = 1;
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_BINARY, &one, 1), ERROR_KEY_DELETED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &size, nullptr, nullptr),
            ERROR_KEY_DELETED);
  RegCloseKey(key);
}

TEST_F(RegistryTest, InfoGivesCountsLengthsAndTheLastWriteTime) {
  ULONGLONG before = os::registry_store::FileTimeNow();
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Info");
  Make(key, u"abc");
  Make(key, u"abcdef");
  SetString(key, u"Name", u"0123456789");
  ULONGLONG after = os::registry_store::FileTimeNow();
  DWORD sub_keys = 0, max_sub = 0, values = 0, max_name = 0, max_data = 0;
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_keys, &max_sub, nullptr, &values,
                             &max_name, &max_data, nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(sub_keys, 2u);
  EXPECT_EQ(max_sub, 6u);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(max_name, 4u);
  EXPECT_EQ(max_data, 22u);
  ULONGLONG ticks = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  EXPECT_GE(ticks, before);
  EXPECT_LE(ticks, after);
  RegCloseKey(key);
}

TEST_F(RegistryTest, BadPathsAndLongNamesFail) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\\\x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_BAD_PATHNAME);
  std::u16string long_name = u"Software\\" + std::u16string(256, u'n');
  EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, long_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(Open(reinterpret_cast<HKEY>(0x1234), u"x", KEY_READ), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ThreadsWriteAndEnumerateTogether) {
  constexpr int kThreads = 4, kKeys = 25;
  std::atomic<int> errors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kKeys; ++i) {
        std::u16string path = u"Software\\Threads\\k" + std::u16string(1, u'a' + t) +
                              std::u16string(1, u'a' + i);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
          ++errors;
          continue;
        }
        RegCloseKey(key);
        HKEY parent = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Threads", 0, KEY_READ, &parent) != ERROR_SUCCESS) {
          ++errors;
          continue;
        }
        WCHAR name[64];
        DWORD chars = 64;
        for (DWORD n = 0;; ++n, chars = 64) {
          LSTATUS status = RegEnumKeyExW(parent, n, name, &chars, nullptr, nullptr, nullptr, nullptr);
          if (status == ERROR_NO_MORE_ITEMS) break;
          if (status != ERROR_SUCCESS) {
            ++errors;
            break;
          }
        }
        RegCloseKey(parent);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(errors.load(), 0);
  HKEY parent = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Threads", KEY_READ, &parent), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(parent).size(), static_cast<std::size_t>(kThreads * kKeys));
  RegCloseKey(parent);
}

TEST_F(RegistryTest, ABatchIsOneTransaction) {
  {
    os::RegistryBatch batch;
    Make(HKEY_CURRENT_USER, u"Software\\Batch\\Dropped");
  }
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Batch\\Dropped"));
  {
    os::RegistryBatch batch;
    Make(HKEY_CURRENT_USER, u"Software\\Batch\\Kept");
    EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
  }
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Batch\\Kept"));
}

TEST_F(RegistryTest, TheDatabaseLivesInThePrefixUnlessTheSettingNamesOne) {
  EXPECT_EQ(os::RegistryDatabasePath(), prefix_ / "registry.db");
  Make(HKEY_CURRENT_USER, u"Software\\Here");
  testsupport::TempDir other;
  os::OverrideSetting("registry", other / "elsewhere.db");
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Here"));
  os::OverrideSetting("registry", std::nullopt);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Here"));
}

}  // namespace

namespace os::registry_store {
struct StoreTestAccess {
  static sqlite3_stmt* Prepare(Store& store, const char* sql) { return store.Prepare(sql); }
};
}  // namespace os::registry_store

namespace {

// A statement is found again by its text: the same buffer holding other SQL
// later gets that SQL's statement, not the one cached for its old content.
// Reads keep a read transaction open between calls; left idle, the process
// must let it go, or no writer could ever restart the log.
TEST_F(RegistryTest, AnIdleReaderLetsTheLogBeRestarted) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Idle");
  for (int i = 0; i < 20; ++i) SetString(key, u"v", std::u16string(100 + i, u'x'));
  EXPECT_EQ(ValueNames(key).size(), 1u);  // a read: the snapshot begins

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(os::RegistryDatabasePath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM keys", nullptr, nullptr, nullptr), SQLITE_OK);
  bool restarted = testsupport::WaitUntil([&] {
    int log_frames = -1, done_frames = -1;
    int rc = sqlite3_wal_checkpoint_v2(other, "main", SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &done_frames);
    return rc == SQLITE_OK && log_frames == 0;
  });
  sqlite3_close(other);
  EXPECT_TRUE(restarted);
  // And reading goes on afterwards.
  EXPECT_EQ(ValueNames(key).size(), 1u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, StatementCacheIsKeyedByTheSqlText) {
  auto store = os::registry_store::Store::Current();
  ASSERT_TRUE(store);
  std::lock_guard<std::recursive_mutex> hold(store->lock());
  char sql[32] = "SELECT 1";
  auto first = [&] {
    sqlite3_stmt* statement = os::registry_store::StoreTestAccess::Prepare(*store, sql);
    EXPECT_NE(statement, nullptr);
    if (!statement || sqlite3_step(statement) != SQLITE_ROW) return -1;
    int value = sqlite3_column_int(statement, 0);
    sqlite3_reset(statement);
    return value;
  };
  EXPECT_EQ(first(), 1);
  std::snprintf(sql, sizeof sql, "SELECT 2");
  EXPECT_EQ(first(), 2);
}

}  // namespace

