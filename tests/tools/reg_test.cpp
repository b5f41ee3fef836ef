// The `reg` command, run as a process on the registry store of a temporary
// prefix, checked through the registry calls.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/host_environment.h"
#include "platform/os/registry.h"
#include "platform/os/registry_data.h"
#include "platform/os/registry_store.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/support/prefix.h"

namespace {

struct RegRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class RegTest : public ::testing::Test {
 protected:
  void TearDown() override { os::OverrideSetting("registry_hklm_readonly", std::nullopt); }

  // Runs `reg` with `args`; `input` is its standard input.
  RegRun Reg(const std::vector<std::string>& args, const std::string& input = "") {
    static std::atomic<int> counter{0};
    std::string base = scratch_ / ("run" + std::to_string(counter++));
    std::ofstream(base + ".in", std::ios::binary) << input;
    std::vector<std::string> words = {"reg"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = os::HostChildEnvironment();
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (base + ".in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    std::string program = std::string(OM_PROGRAM_DIR) + "/reg";
    RegRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(base + ".out");
    run.err = ReadFile(base + ".err");
    return run;
  }

  // A value as the program reads it, in the given view.
  bool Value(HKEY root, const char16_t* path, const char16_t* name, DWORD& type, std::string& data,
             REGSAM view = KEY_WOW64_64KEY) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    bool found = os::RegReadValue(key, name, type, data) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
  }
  void AddUninstallTree();
  // Imports a file of `bytes` and checks the one value it sets in HKCU\Software\Demo.
  struct ImportCase {
    const char* what;
    std::string bytes;
    const char16_t* value;
    DWORD type;
    std::string data;
  };
  void ExpectImported(const ImportCase& c) {
    const std::string file = scratch_ / "case.reg";
    std::ofstream(file, std::ios::binary) << c.bytes;
    RegRun run = Reg({"import", file});
    ASSERT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Demo", c.value, type, data)) << c.what;
    EXPECT_EQ(type, c.type) << c.what;
    EXPECT_EQ(data, c.data) << c.what;
  }
  bool KeyExists(HKEY root, const char16_t* path, REGSAM view = KEY_WOW64_64KEY) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  testsupport::TempPrefix prefix_;
  testsupport::TempDir scratch_;
};

const char kDemo[] = "HKCU\\Software\\Demo";

TEST_F(RegTest, AddStoresEachTypeAsWindowsDoes) {
  struct Case {
    std::vector<std::string> args;
    const char16_t* name;
    DWORD type;
    std::string data;
  };
  const Case cases[] = {
      {{"/v", "Text", "/d", "强力 卸载"}, u"Text", REG_SZ, os::RegStringBytes(u"强力 卸载")},
      {{"/v", "Empty"}, u"Empty", REG_SZ, os::RegStringBytes(u"")},
      {{"/ve", "/d", "default"}, u"", REG_SZ, os::RegStringBytes(u"default")},
      {{"/v", "Path", "/t", "reg_expand_sz", "/d", "%ProgramFiles%\\Demo"}, u"Path", REG_EXPAND_SZ,
       os::RegStringBytes(u"%ProgramFiles%\\Demo")},
      {{"/v", "List", "/t", "REG_MULTI_SZ", "/d", "one\\0two"}, u"List", REG_MULTI_SZ,
       os::RegMultiStringBytes({u"one", u"two"})},
      {{"/v", "List2", "/t", "REG_MULTI_SZ", "/s", ";", "/d", "a;b;c"}, u"List2", REG_MULTI_SZ,
       os::RegMultiStringBytes({u"a", u"b", u"c"})},
      {{"/v", "Size", "/t", "REG_DWORD", "/d", "0x400"}, u"Size", REG_DWORD, os::RegDwordBytes(1024)},
      {{"/v", "Flag", "/t", "REG_DWORD", "/d", "4294967295"}, u"Flag", REG_DWORD, os::RegDwordBytes(0xFFFFFFFFu)},
      {{"/v", "Big", "/t", "REG_QWORD", "/d", "0x1122334455667788"}, u"Big", REG_QWORD,
       os::RegQwordBytes(0x1122334455667788ull)},
      {{"/v", "Blob", "/t", "REG_BINARY", "/d", "00ff10"}, u"Blob", REG_BINARY, std::string("\x00\xff\x10", 3)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"add", kDemo};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("/f");
    RegRun run = Reg(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "The operation completed successfully.\n");
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Demo", c.name, type, data));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }

  RegRun query = Reg({"query", kDemo});
  EXPECT_EQ(query.exit_code, 0);
  EXPECT_EQ(query.out,
            "\nHKEY_CURRENT_USER\\Software\\Demo\n"
            "    Text    REG_SZ    强力 卸载\n"
            "    Empty    REG_SZ    \n"
            "    (Default)    REG_SZ    default\n"
            "    Path    REG_EXPAND_SZ    %ProgramFiles%\\Demo\n"
            "    List    REG_MULTI_SZ    one\\0two\n"
            "    List2    REG_MULTI_SZ    a\\0b\\0c\n"
            "    Size    REG_DWORD    0x400\n"
            "    Flag    REG_DWORD    0xffffffff\n"
            "    Big    REG_QWORD    0x1122334455667788\n"
            "    Blob    REG_BINARY    00FF10\n"
            "\n");
}

TEST_F(RegTest, AddTakesTheDataWindowsTakes) {
  struct Case {
    std::vector<std::string> args;
    const char16_t* name;
    DWORD type;
    std::string data;
  };
  const Case cases[] = {
      // A key alone gets an empty default value.
      {{}, u"", REG_SZ, os::RegStringBytes(u"")},
      // An odd count of digits: the first one alone is the first byte.
      {{"/v", "Odd", "/t", "REG_BINARY", "/d", "abc"}, u"Odd", REG_BINARY, "\x0a\xbc"},
      {{"/v", "One", "/t", "REG_BINARY", "/d", "7"}, u"One", REG_BINARY, "\x07"},
      {{"/v", "All", "/t", "REG_QWORD", "/d", "-1"}, u"All", REG_QWORD, os::RegQwordBytes(~0ull)},
      {{"/v", "Low", "/t", "REG_QWORD", "/d", "-9223372036854775808"}, u"Low", REG_QWORD,
       os::RegQwordBytes(1ull << 63)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"add", "HKCU\\Software\\Taken"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("/f");
    RegRun run = Reg(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Taken", c.name, type, data)) << os::Utf16ToUtf8(c.name);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data) << os::Utf16ToUtf8(c.name);
  }

  // A root followed by '\' names no key; nothing lands in the root.
  RegRun root = Reg({"add", "HKCU\\", "/v", "Stray", "/d", "x", "/f"});
  EXPECT_EQ(root.exit_code, 1);
  EXPECT_EQ(root.err, "ERROR: Invalid key name.\n");
  DWORD type = 0;
  std::string data;
  EXPECT_FALSE(Value(HKEY_CURRENT_USER, nullptr, u"Stray", type, data));
  for (const char* number : {"-9223372036854775809", "--1", "-0x1", "-"})
    EXPECT_EQ(Reg({"add", "HKCU\\Software\\Taken", "/v", "Bad", "/t", "REG_QWORD", "/d", number, "/f"}).exit_code, 1)
        << number;
}

TEST_F(RegTest, BadInputFailsWithExitCodeOne) {
  const std::vector<std::vector<std::string>> cases = {
      {"add", kDemo, "/v", "n", "/t", "REG_DWORD", "/d", "12x"},
      {"add", kDemo, "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"},
      {"add", kDemo, "/v", "n", "/t", "REG_BINARY", "/d", "0g"},
      {"add", kDemo, "/v", "n", "/t", "REG_LINK", "/d", "x"},
      {"add", "HKXX\\Software"},
      {"add", kDemo, "/v", "a", "/ve"},
      {"add", kDemo, "/v"},
      {"query", "HKCU\\Software\\Missing"},
      {"query", kDemo, "/v", "missing"},
      {"delete", "HKCU\\Software\\Missing", "/f"},
      {"delete", "HKCU", "/f"},
      {"import", "/nonexistent/file.reg"},
      {"frobnicate"},
      {},
  };
  ASSERT_EQ(Reg({"add", kDemo, "/f"}).exit_code, 0);
  for (const auto& args : cases) {
    RegRun run = Reg(args);
    EXPECT_EQ(run.exit_code, 1) << (args.empty() ? "" : args[0]) << " " << run.out;
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
  }
  DWORD type = 0;
  std::string data;
  EXPECT_FALSE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"n", type, data));
}

TEST_F(RegTest, ViewsFollowTheRegOption) {
  const char* key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
  const char16_t* path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
  ASSERT_EQ(Reg({"add", key, "/v", "DisplayName", "/d", "Demo 32", "/reg:32"}).exit_code, 0);
  // Without an option reg works in the 64-bit view, as the 64-bit reg.exe does.
  ASSERT_EQ(Reg({"add", key, "/v", "DisplayName", "/d", "Demo 64"}).exit_code, 0);
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(Value(HKEY_LOCAL_MACHINE, path, u"DisplayName", type, data, KEY_WOW64_32KEY));
  EXPECT_EQ(os::RegBytesToString(data), u"Demo 32");
  ASSERT_TRUE(Value(HKEY_LOCAL_MACHINE, path, u"DisplayName", type, data, KEY_WOW64_64KEY));
  EXPECT_EQ(os::RegBytesToString(data), u"Demo 64");
  // The program without a view flag sees the 32-bit one.
  ASSERT_TRUE(Value(HKEY_LOCAL_MACHINE, path, u"DisplayName", type, data, 0));
  EXPECT_EQ(os::RegBytesToString(data), u"Demo 32");
  RegRun query = Reg({"query", key, "/v", "DisplayName", "/reg:32"});
  EXPECT_EQ(query.out, std::string("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo\n") +
                           "    DisplayName    REG_SZ    Demo 32\n\n");
  ASSERT_EQ(Reg({"delete", key, "/f", "/reg:32"}).exit_code, 0);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY));
}

TEST_F(RegTest, TheControlPanelClassReadsBackThroughReg) {
  const char16_t* clsid = u"CLSID\\{4F061123-5FD1-41C4-8981-97CC8C634AA5}";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, clsid, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(os::RegWriteValue(key, u"InfoTip", REG_SZ, os::RegStringBytes(u"强力卸载程序")), ERROR_SUCCESS);
  RegCloseKey(key);
  RegRun run = Reg({"query", "HKCR\\CLSID\\{4F061123-5FD1-41C4-8981-97CC8C634AA5}", "/v", "InfoTip", "/reg:32"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("    InfoTip    REG_SZ    强力卸载程序\n"), std::string::npos) << run.out;
  EXPECT_EQ(Reg({"query", "HKCR\\CLSID\\{4F061123-5FD1-41C4-8981-97CC8C634AA5}", "/reg:64"}).exit_code, 1);
  ASSERT_EQ(Reg({"delete", "HKCR\\CLSID\\{4F061123-5FD1-41C4-8981-97CC8C634AA5}", "/f", "/reg:32"}).exit_code, 0);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsid, KEY_WOW64_32KEY));
}

TEST_F(RegTest, ReadOnlyMachineRefusesRegWrites) {
  os::OverrideSetting("registry_hklm_readonly", "1");  // reaches reg through its environment
  RegRun run = Reg({"add", "HKLM\\SOFTWARE\\Demo", "/v", "x", "/d", "1"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "ERROR: Access is denied.\n");
  EXPECT_EQ(Reg({"add", kDemo, "/v", "x", "/d", "1"}).exit_code, 0);
}

TEST_F(RegTest, ExistingValuesAreOverwrittenOnlyWhenAgreed) {
  ASSERT_EQ(Reg({"add", kDemo, "/v", "x", "/d", "old"}).exit_code, 0);
  RegRun refused = Reg({"add", kDemo, "/v", "x", "/d", "new"}, "n\n");
  EXPECT_EQ(refused.exit_code, 0);
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"x", type, data));
  EXPECT_EQ(os::RegBytesToString(data), u"old");
  EXPECT_EQ(Reg({"add", kDemo, "/v", "x", "/d", "new"}, "yes\n").exit_code, 0);
  ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"x", type, data));
  EXPECT_EQ(os::RegBytesToString(data), u"new");
  // Without an answer (no terminal) nothing is deleted.
  EXPECT_EQ(Reg({"delete", kDemo}).exit_code, 0);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Demo"));
  EXPECT_EQ(Reg({"delete", kDemo, "/v", "x", "/f"}).exit_code, 0);
  EXPECT_FALSE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"x", type, data));
}

TEST_F(RegTest, AnInstallerRegistrationCarriesTheRealTime) {
  ULONGLONG before = os::registry_store::FileTimeNow();
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo", "/v",
                 "DisplayName", "/d", "Demo"})
                .exit_code,
            0);
  ULONGLONG after = os::registry_store::FileTimeNow();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &written),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ULONGLONG ticks = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  EXPECT_GE(ticks, before);
  EXPECT_LE(ticks, after);
}

// A realistic uninstall tree, as an installer leaves it.
void RegTest::AddUninstallTree() {
  auto reg = [this](const std::vector<std::string>& args) { return Reg(args); };
  const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{6C1A3B7E-2F44-4D0B-9E1A-5A6B7C8D9E0F}";
  const std::vector<std::vector<std::string>> values = {
      {"/v", "DisplayName", "/d", "演示工具包 \"Demo\" 2.5"},
      {"/v", "DisplayVersion", "/d", "2.5.1200"},
      {"/v", "Publisher", "/d", "Demo Soft"},
      {"/v", "InstallLocation", "/d", "C:\\Program Files (x86)\\Demo Kit\\"},
      {"/v", "DisplayIcon", "/d", "C:\\\\Program Files (x86)\\\\Demo Kit\\\\demo.exe,0"},
      {"/v", "UninstallString", "/t", "REG_EXPAND_SZ", "/d", "MsiExec.exe /X{6C1A3B7E-2F44-4D0B-9E1A-5A6B7C8D9E0F}"},
      {"/v", "EstimatedSize", "/t", "REG_DWORD", "/d", "20480"},
      {"/v", "WindowsInstaller", "/t", "REG_DWORD", "/d", "1"},
      {"/v", "InstallTime", "/t", "REG_QWORD", "/d", "0x01d9a2b3c4d5e6f7"},
      {"/v", "Features", "/t", "REG_MULTI_SZ", "/d", "Core\\0Docs\\0插件"},
      {"/v", "Digest", "/t", "REG_BINARY", "/d",
       "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f"},
      {"/ve", "/d", "default"},
  };
  for (const auto& value : values) {
    std::vector<std::string> args = {"add", key};
    args.insert(args.end(), value.begin(), value.end());
    args.push_back("/f");
    args.push_back("/reg:32");
    ASSERT_EQ(reg(args).exit_code, 0);
  }
  ASSERT_EQ(reg({"add", key + "\\Components\\b", "/v", "Path", "/d", "C:\\x", "/reg:32"}).exit_code, 0);
  ASSERT_EQ(reg({"add", key + "\\Components\\A", "/reg:32"}).exit_code, 0);
}

TEST_F(RegTest, ExportedTreeImportsAndExportsBackIdentically) {
  AddUninstallTree();
  const std::string uninstall = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  const std::string first = scratch_ / "first.reg", second = scratch_ / "second.reg";
  ASSERT_EQ(Reg({"export", uninstall, first, "/reg:32"}).exit_code, 0);
  std::string bytes = ReadFile(first);
  ASSERT_GT(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::u16string text = os::RegBytesToUnits(bytes.substr(2));
  const std::u16string key = u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                             u"{6C1A3B7E-2F44-4D0B-9E1A-5A6B7C8D9E0F}]\r\n";
  const std::u16string expected_start =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall]\r\n\r\n" +
      key +
      u"\"DisplayName\"=\"演示工具包 \\\"Demo\\\" 2.5\"\r\n"
      u"\"DisplayVersion\"=\"2.5.1200\"\r\n"
      u"\"Publisher\"=\"Demo Soft\"\r\n"
      u"\"InstallLocation\"=\"C:\\\\Program Files (x86)\\\\Demo Kit\\\\\"\r\n"
      u"\"DisplayIcon\"=\"C:\\\\\\\\Program Files (x86)\\\\\\\\Demo Kit\\\\\\\\demo.exe,0\"\r\n"
      u"\"UninstallString\"=hex(2):4d,00,73,00,69,00,45,00,78,00,65,00,63,00,2e,00,65,00,\\\r\n"
      u"  78,00,65,00,20,00,2f,00,58,00,7b,00,36,00,43,00,31,00,41,00,33,00,42,00,37,\\\r\n";
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
  EXPECT_NE(text.find(u"\"EstimatedSize\"=dword:00005000\r\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"\"InstallTime\"=hex(b):f7,e6,d5,c4,b3,a2,d9,01\r\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"@=\"default\"\r\n"), std::u16string::npos);
  // Subkeys in Windows order, each after its parent.
  std::size_t components = text.find(u"\\Components]\r\n");
  std::size_t a = text.find(u"\\Components\\A]\r\n"), b = text.find(u"\\Components\\b]\r\n");
  EXPECT_LT(components, a);
  EXPECT_LT(a, b);
  EXPECT_EQ(text.substr(text.size() - 4), u"\r\n\r\n");
  // Wrapped data lines stay within 80 characters.
  for (std::size_t start = 0, end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
    if (text[end - 1] == u'\\') {
      EXPECT_LE(end - start, 80u) << os::Utf16ToUtf8(text.substr(start, end - start));
    }

  ASSERT_EQ(Reg({"delete", uninstall, "/f", "/reg:32"}).exit_code, 0);
  ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", KEY_WOW64_32KEY));
  RegRun import = Reg({"import", first, "/reg:32"});
  ASSERT_EQ(import.exit_code, 0) << import.err;
  ASSERT_EQ(Reg({"export", uninstall, second, "/reg:32"}).exit_code, 0);
  EXPECT_EQ(ReadFile(second), bytes);
  // Export refuses to replace a file unless told to.
  EXPECT_EQ(Reg({"export", uninstall, second, "/reg:32"}, "n\n").exit_code, 0);
  EXPECT_EQ(Reg({"export", uninstall, second, "/y", "/reg:32"}).exit_code, 0);
}

TEST_F(RegTest, ImportReadsUtf8AndAppliesDeletions) {
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Old\\Tree", "/v", "x", "/d", "1"}).exit_code, 0);
  ASSERT_EQ(Reg({"add", kDemo, "/v", "Gone", "/d", "1"}).exit_code, 0);
  const std::string file = scratch_ / "utf8.reg";
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
                                           "\n"
                                           "; a comment\n"
                                           "[-HKEY_CURRENT_USER\\Software\\Old]\n"
                                           "\n"
                                           "[HKEY_CURRENT_USER\\Software\\Demo]\n"
                                           "\"Gone\"=-\n"
                                           "\"Name\"=\"Über \\\"quoted\\\" C:\\\\dir\\\\\"\n"
                                           "@=\"默认\"\n"
                                           "\"Exp\"=hex(2):25,00,41,00,\\\n"
                                           "   25,00,00,00\n"
                                           "\"Num\"=dword:0000002a\n"
                                           "\"Bin\"=hex:de,ad,\\\n"
                                           "  be,ef\n";
  RegRun run = Reg({"import", file});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Old"));
  DWORD type = 0;
  std::string data;
  EXPECT_FALSE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"Gone", type, data));
  ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"Name", type, data));
  EXPECT_EQ(data, os::RegStringBytes(u"Über \"quoted\" C:\\dir\\"));
  ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"", type, data));
  EXPECT_EQ(data, os::RegStringBytes(u"默认"));
  ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"Exp", type, data));
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(data, os::RegStringBytes(u"%A%"));
  ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"Num", type, data));
  EXPECT_EQ(data, os::RegDwordBytes(42));
  ASSERT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Demo", u"Bin", type, data));
  EXPECT_EQ(data, "\xde\xad\xbe\xef");
}

// Files as other tools and editors write them: the older format and
// version-5 files without a byte-order mark are in the ANSI code page (GBK
// here), UTF-8 needs its mark.
TEST_F(RegTest, ImportReadsEachEncodingWindowsReads) {
  const std::string gbk_name = "\xD1\xDD\xCA\xBE\xC8\xED\xBC\xFE";  // 演示软件
  const ImportCase cases[] = {
      {"REGEDIT4 in GBK",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Demo]\r\n\"Name\"=\"" + gbk_name + "\"\r\n",
       u"Name", REG_SZ, os::RegStringBytes(u"演示软件")},
      // Its expandable texts are ANSI bytes with one zero.
      {"REGEDIT4 hex(2)",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Demo]\r\n\"Path\"=hex(2):25,41,25,5c,c4,ac,00\r\n",
       u"Path", REG_EXPAND_SZ, os::RegStringBytes(u"%A%\\默")},
      {"REGEDIT4 hex(7)",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Demo]\r\n\"List\"=hex(7):61,00,c4,ac,00,00\r\n",
       u"List", REG_MULTI_SZ, os::RegMultiStringBytes({u"a", u"默"})},
      {"version 5 without a mark, GBK",
       "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Demo]\r\n@=\"" + gbk_name + "\"\r\n",
       u"", REG_SZ, os::RegStringBytes(u"演示软件")},
      {"version 5, UTF-8 with its mark",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Demo]\n\"U\"=\"演示\"\n",
       u"U", REG_SZ, os::RegStringBytes(u"演示")},
      {"version 5, UTF-16LE",
       "\xFF\xFE" + os::Utf16ToLeBytes(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                       u"[HKEY_CURRENT_USER\\Software\\Demo]\r\n\"W\"=\"卸载\"\r\n"),
       u"W", REG_SZ, os::RegStringBytes(u"卸载")},
  };
  for (const ImportCase& c : cases) ExpectImported(c);
}

// Lines Windows accepts that a strict reading of the format would refuse.
TEST_F(RegTest, ImportTakesTheLinesWindowsTakes) {
  // The lines of each case follow these.
  const std::string start = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Demo] \r\n";
  const ImportCase cases[] = {
      {"comment lines", "# one\r\n  ; two\r\n\"A\"=\"1\"\r\n", u"A", REG_SZ, os::RegStringBytes(u"1")},
      {"comment after a text", "\"B\"=\"x;y\" ; why\r\n", u"B", REG_SZ, os::RegStringBytes(u"x;y")},
      {"comment after a number", "\"C\"=dword:0000002a ;why\r\n", u"C", REG_DWORD, os::RegDwordBytes(42)},
      {"comment after bytes", "\"D\"=hex:01,02 ; why\r\n", u"D", REG_BINARY, "\x01\x02"},
      {"blanks after dword:", "\"E\"=dword:   0000ffff\r\n", u"E", REG_DWORD, os::RegDwordBytes(0xFFFF)},
      {"comment and blank line inside a continuation", "\"F\"=hex:01,02,\\\r\n; inside\r\n\r\n  03,04\r\n",
       u"F", REG_BINARY, "\x01\x02\x03\x04"},
      {"file ending after a backslash", "\"G\"=hex:0a,0b,\\", u"G", REG_BINARY, "\x0a\x0b"},
      {"file ending after a backslash and a line end", "\"H\"=hex:0c,\\\r\n", u"H", REG_BINARY, "\x0c"},
      {"expandable text without its zero", "\"I\"=hex(2):25,00,41,00,25,00\r\n", u"I", REG_EXPAND_SZ,
       os::RegStringBytes(u"%A%")},
      {"multiple texts without the final zero", "\"J\"=hex(7):61,00,00,00,62,00,00,00\r\n", u"J", REG_MULTI_SZ,
       os::RegMultiStringBytes({u"a", u"b"})},
      {"multiple texts without any zero", "\"K\"=hex(7):61,00\r\n", u"K", REG_MULTI_SZ,
       os::RegMultiStringBytes({u"a"})},
      {"terminated texts stay as they are", "\"L\"=hex(2):41,00,00,00\r\n", u"L", REG_EXPAND_SZ,
       os::RegStringBytes(u"A")},
      {"the empty list stays as it is", "\"M\"=hex(7):00,00\r\n", u"M", REG_MULTI_SZ, std::string(2, '\0')},
  };
  for (ImportCase c : cases) {
    c.bytes = start + c.bytes;
    ExpectImported(c);
  }
}

TEST_F(RegTest, AFaultyFileImportsNothing) {
  const std::string file = scratch_ / "bad.reg";
  std::ofstream(file, std::ios::binary) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                           "[HKEY_CURRENT_USER\\Software\\Half]\r\n"
                                           "\"a\"=\"1\"\r\n"
                                           "\"b\"=dword:xyz\r\n";
  RegRun run = Reg({"import", file});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Line 5"), std::string::npos) << run.err;
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Half"));
  std::ofstream(file, std::ios::binary) << "REGEDIT9\r\n[HKEY_CURRENT_USER\\Software\\Half]\r\n";
  EXPECT_EQ(Reg({"import", file}).exit_code, 1);
}

// This process keeps reading while another one commits (a thread reads all
// along, so that reads never pause): every call answers from what was
// committed before it began, as a fresh process would.
TEST_F(RegTest, EachCallSeesWhatAnotherProcessCommittedBeforeIt) {
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Seen\\a", "/f"}).exit_code, 0);
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Seen\\c", "/f"}).exit_code, 0);
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop) {
      DWORD size = 0;
      RegQueryValueExW(HKEY_CURRENT_USER, u"Busy", nullptr, nullptr, nullptr, &size);
    }
  });
  HKEY seen = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Seen", 0, KEY_READ, &seen), ERROR_SUCCESS);
  auto sub_key_at = [&](DWORD index) {
    WCHAR name[64];
    DWORD chars = 64;
    LSTATUS status = RegEnumKeyExW(seen, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS ? os::Utf16ToUtf8(std::u16string(name, chars)) : "error " + std::to_string(status);
  };
  auto text = [&](const char16_t* name) {
    DWORD type = 0;
    std::string data;
    LSTATUS status = os::RegReadValue(seen, name, type, data);
    return status == ERROR_SUCCESS ? os::Utf16ToUtf8(os::RegBytesToString(data)) : "error " + std::to_string(status);
  };
  auto opens = [&](const char16_t* path) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    if (key) RegCloseKey(key);
    return status;
  };

  EXPECT_EQ(sub_key_at(0), "a");
  EXPECT_EQ(text(u"v"), "error 2");
  EXPECT_EQ(opens(u"Software\\Seen\\a"), ERROR_SUCCESS);

  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Seen", "/v", "v", "/d", "one", "/f"}).exit_code, 0);
  ASSERT_EQ(Reg({"delete", "HKCU\\Software\\Seen\\a", "/f"}).exit_code, 0);
  // The listing goes on by index in the list as it is now: "c" alone.
  EXPECT_EQ(sub_key_at(1), "error 259");
  EXPECT_EQ(sub_key_at(0), "c");
  EXPECT_EQ(text(u"v"), "one");
  EXPECT_EQ(opens(u"Software\\Seen\\a"), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Seen\\a", "/v", "w", "/d", "again", "/f"}).exit_code, 0);
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Seen\\b", "/f"}).exit_code, 0);
  EXPECT_EQ(sub_key_at(1), "b");
  EXPECT_EQ(sub_key_at(2), "c");
  EXPECT_EQ(opens(u"Software\\Seen\\a"), ERROR_SUCCESS);
  DWORD type = 0;
  std::string data;
  EXPECT_TRUE(Value(HKEY_CURRENT_USER, u"Software\\Seen\\a", u"w", type, data));
  EXPECT_EQ(data, os::RegStringBytes(u"again"));

  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Seen", "/v", "v", "/d", "two", "/f"}).exit_code, 0);
  EXPECT_EQ(text(u"v"), "two");

  // Values listed by index, the same way.
  auto value_at = [&](DWORD index) {
    WCHAR name[64];
    DWORD chars = 64;
    LSTATUS status = RegEnumValueW(seen, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS ? os::Utf16ToUtf8(std::u16string(name, chars)) : "error " + std::to_string(status);
  };
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Seen", "/v", "x", "/d", "1", "/f"}).exit_code, 0);
  EXPECT_EQ(value_at(0), "v");
  ASSERT_EQ(Reg({"delete", "HKCU\\Software\\Seen", "/v", "v", "/f"}).exit_code, 0);
  EXPECT_EQ(value_at(1), "error 259");
  EXPECT_EQ(value_at(0), "x");
  RegCloseKey(seen);
  stop = true;
  busy.join();
}

TEST_F(RegTest, ProcessesThatOpenANewRegistryAtOnceAllSucceed) {
  for (int round = 0; round < 5; ++round) {
    os::OverrideSetting("registry", scratch_ / ("fresh" + std::to_string(round) + ".db"));
    std::vector<std::thread> runs;
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; ++i)
      runs.emplace_back([&, i] {
        if (Reg({"add", "HKCU\\Software\\Fresh" + std::to_string(i)}).exit_code != 0) ++failures;
      });
    for (auto& run : runs) run.join();
    EXPECT_EQ(failures.load(), 0) << "round " << round;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD sub_keys = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    EXPECT_EQ(sub_keys, 9u);  // Classes and the eight
  }
  os::OverrideSetting("registry", std::nullopt);
}

TEST_F(RegTest, TwoWritersAndAReaderTogetherLoseNothing) {
  constexpr int kPerWriter = 20;
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Race"}).exit_code, 0);
  std::atomic<int> writers_left{2};
  std::mutex errors_lock;
  std::vector<std::string> errors;
  auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> hold(errors_lock);
    errors.push_back(what);
  };
  auto writer = [&](char id) {
    for (int i = 0; i < kPerWriter; ++i) {
      std::string key = std::string("HKCU\\Software\\Race\\") + id + std::to_string(i);
      RegRun run = Reg({"add", key, "/v", "n", "/t", "REG_DWORD", "/d", std::to_string(i), "/f"});
      if (run.exit_code != 0) note("add: " + run.err);
    }
    --writers_left;
  };
  std::thread first(writer, 'a'), second(writer, 'b');
  std::thread reader([&] {
    while (writers_left > 0) {
      RegRun run = Reg({"query", "HKCU\\Software\\Race", "/s"});
      if (run.exit_code != 0 || !run.err.empty()) note("query: " + run.err);
    }
  });
  // This process enumerates meanwhile, as the program's scanner does.
  while (writers_left > 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Race", 0, KEY_READ, &key) != ERROR_SUCCESS) {
      note("open");
      break;
    }
    for (DWORD i = 0;; ++i) {
      WCHAR name[64];
      DWORD chars = 64;
      LSTATUS status = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status != ERROR_SUCCESS) {
        note("enumerate: " + std::to_string(status));
        break;
      }
    }
    RegCloseKey(key);
  }
  first.join();
  second.join();
  reader.join();
  EXPECT_TRUE(errors.empty()) << errors.front();

  RegRun all = Reg({"query", "HKCU\\Software\\Race", "/s"});
  ASSERT_EQ(all.exit_code, 0);
  for (char id : {'a', 'b'}) {
    for (int i = 0; i < kPerWriter; ++i) {
      std::string block = std::string("HKEY_CURRENT_USER\\Software\\Race\\") + id + std::to_string(i) +
                          "\n    n    REG_DWORD    0x" + fmt::format("{:x}", i) + "\n";
      EXPECT_NE(all.out.find(block), std::string::npos) << block;
    }
  }
}

}  // namespace
