#include "platform/os/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "tests/platform/os/host_bytes.h"
#include "tests/support/prefix.h"

namespace {

using testsupport::TempPrefix;

std::string Utf16Le(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::u16string Read(const char16_t* section, const char16_t* key, const char16_t* def,
                    DWORD size, const char16_t* file) {
  std::vector<WCHAR> buffer(size + 1, u'#');
  DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), size, file);
  EXPECT_EQ(buffer[n], 0);
  return std::u16string(buffer.data(), n);
}

struct ReadCase {
  const char* name;
  std::string content;  // empty with `missing` for no file
  bool missing;
  const char16_t* section;
  const char16_t* key;
  const char16_t* def;
  DWORD size;
  std::u16string expected;
};

TEST(Profile, ReadRules) {
  const std::u16string sixty(60, u'x');
  const ReadCase cases[] = {
      {"missing file", "", true, u"soft", u"id", u"dflt", 260, u"dflt"},
      {"zero-byte file", "", false, u"soft", u"id", u"dflt", 260, u"dflt"},
      {"missing section", "[other]\r\nid=1\r\n", false, u"soft", u"id", u"d", 260, u"d"},
      {"missing key", "[soft]\r\nx=1\r\n", false, u"soft", u"id", u"d", 260, u"d"},
      {"null default", "[soft]\r\n", false, u"soft", u"id", nullptr, 260, u""},
      {"default loses trailing blanks", "", true, u"s", u"k", u"dd  ", 260, u"dd"},
      {"names ignore case", "[Soft]\r\nVersionShow=1.0\r\n", false, u"SOFT", u"versionshow", u"", 260, u"1.0"},
      {"first section counts", "[a]\r\nk=1\r\n[A]\r\nk=2\r\nj=3\r\n", false, u"a", u"j", u"none", 260, u"none"},
      {"first key counts", "[a]\nk=1\nK=2\n", false, u"a", u"k", u"", 260, u"1"},
      {"blanks trimmed", "[ a ]\n\t k  =  v  x \t\n", false, u"a", u"k", u"", 260, u"v  x"},
      {"double quotes removed", "[a]\nk= \"  q  \" \n", false, u"a", u"k", u"", 260, u"  q  "},
      {"single quotes removed", "[a]\nk='s'\n", false, u"a", u"k", u"", 260, u"s"},
      {"unmatched quotes kept", "[a]\nk=\"s'\n", false, u"a", u"k", u"", 260, u"\"s'"},
      {"text after the first =", "[a]\nk=b=c\n", false, u"a", u"k", u"", 260, u"b=c"},
      {"comment lines", "[a]\n;k=1\n  ;k=2\nk=3\n", false, u"a", u"k", u"", 260, u"3"},
      {"keys before any section", "k=0\n[a]\nk=1\n", false, u"a", u"k", u"", 260, u"1"},
      {"empty value", "[a]\nk=\n", false, u"a", u"k", u"d", 260, u""},
      {"cut to size - 1", "[soft]\nversionShow=" + std::string(60, 'x') + "\n", false, u"soft",
       u"versionShow", u"", 50, sixty.substr(0, 49)},
      {"default cut too", "", true, u"s", u"k", u"abcdef", 4, u"abc"},
      {"ANSI (CP936) text", "[a]\nk=\xC7\xBF\xC1\xA6\n", false, u"a", u"k", u"", 260, u"强力"},
      {"UTF-16LE with FF FE", Utf16Le(u"[a]\r\nk=卸载\r\n"), false, u"a", u"K", u"", 260, u"卸载"},
      {"last line without line end", "[a]\nk=v", false, u"a", u"k", u"", 260, u"v"},
      {"lines ending in a lone CR", "[a]\rx=1\rk=v\r", false, u"a", u"k", u"", 260, u"v"},
      {"lone CR and CRLF mixed", "[a]\r\nx=1\rk=v\r\n", false, u"a", u"k", u"", 260, u"v"},
      {"UTF-16LE with lone CRs", Utf16Le(u"[a]\rk=卸载\r"), false, u"a", u"k", u"", 260, u"卸载"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempPrefix prefix;
    if (!c.missing) WriteBytes(prefix / "t.ini", c.content);
    EXPECT_EQ(Read(c.section, c.key, c.def, c.size, u"C:\\t.ini"), c.expected);
  }
}

TEST(Profile, ReadsNumbers) {
  TempPrefix prefix;
  WriteBytes(prefix / "n.ini", "[soft]\nid=12abc\nchannel=abc\nempty=\nneg=-5\nsindex= 7 \n");
  const char16_t* file = u"C:\\n.ini";
  EXPECT_EQ(GetPrivateProfileIntW(u"soft", u"id", 0, file), 12u);
  EXPECT_EQ(GetPrivateProfileIntW(u"soft", u"channel", 9, file), 0u);
  EXPECT_EQ(GetPrivateProfileIntW(u"soft", u"empty", 9, file), 9u);
  EXPECT_EQ(GetPrivateProfileIntW(u"soft", u"missing", 4, file), 4u);
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"soft", u"neg", 0, file)), -5);
  EXPECT_EQ(GetPrivateProfileIntW(u"SOFT", u"SINDEX", 0, file), 7u);
  EXPECT_EQ(GetPrivateProfileIntW(u"soft", u"id", 3, u"C:\\none.ini"), 3u);
}

struct WriteCase {
  const char* name;
  std::string before;
  bool missing;
  const char16_t* section;
  const char16_t* key;
  const char16_t* value;
  std::string after;
};

TEST(Profile, WriteRules) {
  const WriteCase cases[] = {
      {"file created", "", true, u"soft", u"id", u"5", "[soft]\r\nid=5\r\n"},
      {"empty file", "", false, u"soft", u"id", u"5", "[soft]\r\nid=5\r\n"},
      {"replaced in place, other bytes kept", "; c\n[soft]\nID = 1 \nname=x\n[other]\nk=v\n", false,
       u"Soft", u"id", u"7", "; c\n[soft]\nID=7\nname=x\n[other]\nk=v\n"},
      {"new key at the end of its section", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", false, u"A", u"z",
       u"3", "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"},
      {"new section at the end", "[a]\r\nx=1", false, u"b", u"k", u"v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"first section is the one changed", "[a]\nk=1\n[a]\nk=2\n", false, u"a", u"k", u"9",
       "[a]\nk=9\n[a]\nk=2\n"},
      {"ANSI text, a character outside CP936 lost", "", true, u"ravuzuz", u"ravuzuz_download_path",
       u"C:\\强\U0001F600", "[ravuzuz]\r\nravuzuz_download_path=C:\\\xC7\xBF?\r\n"},
      {"UTF-16LE stays UTF-16LE", Utf16Le(u"[a]\r\n"), false, u"a", u"k", u"卸载",
       Utf16Le(u"[a]\r\nk=卸载\r\n")},
      {"lone CR lines: replaced in place", "[a]\rk=1\rm=2\r", false, u"a", u"k", u"7",
       "[a]\rk=7\rm=2\r"},
      {"lone CR lines: new key in its section", "[a]\rk=1\r[b]\rm=2\r", false, u"a", u"n", u"3",
       "[a]\rk=1\rn=3\r\n[b]\rm=2\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempPrefix prefix;
    if (!c.missing) WriteBytes(prefix / "w.ini", c.before);
    EXPECT_TRUE(WritePrivateProfileStringW(c.section, c.key, c.value, u"C:\\w.ini"));
    EXPECT_EQ(ReadBytes(prefix / "w.ini"), c.after);
  }
}

TEST(Profile, WriteFailures) {
  TempPrefix prefix;
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\no\\such\\folder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  WriteBytes(prefix / "ro.ini", "[s]\r\nk=1\r\n");
  ::chmod((prefix / "ro.ini").c_str(), 0444);
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"2", u"C:\\ro.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadBytes(prefix / "ro.ini"), "[s]\r\nk=1\r\n");

  // Names that would be stored but never found again are refused, the file
  // left as it was.
  WriteBytes(prefix / "n.ini", "[s]\r\nk=1\r\n");
  for (auto [section, key] : {std::pair{u"s", u"a=b"}, {u"s", u";c"}, {u"s", u"[t]"}, {u"x]y", u"k"}}) {
    EXPECT_FALSE(WritePrivateProfileStringW(section, key, u"v", u"C:\\n.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
  EXPECT_EQ(ReadBytes(prefix / "n.ini"), "[s]\r\nk=1\r\n");
}

// Writers in several threads and in a second process each read, change and
// replace the file; none may lose another's key.
TEST(Profile, WritersAreSerialisedAcrossThreadsAndProcesses) {
  TempPrefix prefix;
  const char16_t* file = u"C:\\shared.ini";
  constexpr int kPerWriter = 25;
  auto write_keys = [file](const std::string& tag) {
    for (int i = 0; i < kPerWriter; ++i) {
      std::u16string key = os::Utf8ToUtf16(tag + std::to_string(i));
      WritePrivateProfileStringW(u"soft", key.c_str(), u"1", file);
    }
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write_keys("p");
    ::_exit(0);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(write_keys, "t" + std::to_string(t) + "_");
  for (auto& t : threads) t.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::vector<std::string> tags = {"p", "t0_", "t1_", "t2_", "t3_"};
  for (const auto& tag : tags) {
    for (int i = 0; i < kPerWriter; ++i) {
      std::u16string key = os::Utf8ToUtf16(tag + std::to_string(i));
      EXPECT_EQ(GetPrivateProfileIntW(u"soft", key.c_str(), 0, file), 1u) << tag << i;
    }
  }
}

}  // namespace
