#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "foundation/PvJsonEx.h"
#include "tests/foundation/json_test_util.h"
#include "tests/support/prefix.h"

namespace {

using PvJsonEx::Document;
using testsupport::TempPrefix;

void WriteBytes(const std::string& host_path, std::string_view bytes) {
  std::ofstream(host_path, std::ios::binary) << bytes;
}

// The bytes of a literal that holds NULs, without its terminator: counted
// by the compiler, so a case never reads past its literal.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::string ReadBytes(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(JsonFiles, LoadFileChoosesTheEncodingByMark) {
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    std::u16string text;  // the "s" member
  };
  const Case cases[] = {
      {"utf8 with mark", "\xEF\xBB\xBF{\"s\":\"\xE4\xB8\xAD\"}", true, u"中"},
      {"utf16le with mark", Bytes("\xFF\xFE{\0\"\0s\0\"\0:\0\"\0\x2D\x4E\"\0}\0"), true, u"中"},
      {"utf16le odd length", Bytes("\xFF\xFE[\0\"\0s\0\"\0]\0x"), true, u""},
      {"gbk without mark", "{\"s\":\"\xD6\xD0\"}", true, u"中"},
      {"empty", "", false, u""},
      {"mark only", "\xEF\xBB\xBF", false, u""},
  };
  TempPrefix prefix;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(prefix / "f.json", c.bytes);
    Document doc;
    EXPECT_EQ(doc.LoadFile(u"C:\\f.json"), c.loads);
    if (c.loads && !c.text.empty()) {
      EXPECT_EQ(std::u16string(doc[u"s"].GetString()), c.text);
    }
  }
}

TEST(JsonFiles, LoadUtf8FileAlwaysReadsUtf8) {
  TempPrefix prefix;
  Document doc;
  for (std::string bytes : {"\xEF\xBB\xBF{\"s\":\"\xE4\xB8\xAD\"}", "{\"s\":\"\xE4\xB8\xAD\"}"}) {
    WriteBytes(prefix / "f.json", bytes);
    ASSERT_TRUE(doc.LoadUtf8File(u"c:\\F.JSON"));
    EXPECT_EQ(std::u16string(doc[u"s"].GetString()), u"中");
  }
  // The same bytes without a mark are GBK to LoadFile.
  ASSERT_TRUE(doc.LoadFile(u"C:\\f.json"));
  EXPECT_NE(std::u16string(doc[u"s"].GetString()), u"中");
}

TEST(JsonFiles, MissingOrUnnamedFilesDoNotLoad) {
  TempPrefix prefix;
  Document doc;
  EXPECT_FALSE(doc.LoadFile(u""));
  EXPECT_FALSE(doc.LoadUtf8File(u""));
  EXPECT_FALSE(doc.LoadFile(u"C:\\missing.json"));
  EXPECT_FALSE(doc.LoadFile(u"C:\\"));  // a folder
  EXPECT_FALSE(doc.SaveFile(u""));
}

TEST(JsonFiles, SaveFileMakesFoldersAndWritesMarkedUtf8) {
  TempPrefix prefix;
  Document doc;
  doc[u"name"].SetString(u"中/é");
  doc[u"list"][0u].SetInt(1);
  ASSERT_TRUE(doc.SaveFile(u"C:\\data\\ravuzuz\\deep\\list.dat"));
  EXPECT_EQ(ReadBytes(prefix / "data/ravuzuz/deep/list.dat"),
            "\xEF\xBB\xBF{\"list\":[1],\"name\":\"\xE4\xB8\xAD\\/\\u00e9\"}");
  Document a, b;
  ASSERT_TRUE(a.LoadFile(u"C:\\data\\ravuzuz\\deep\\list.dat"));
  ASSERT_TRUE(b.LoadUtf8File(u"C:\\data\\ravuzuz\\deep\\list.dat"));
  EXPECT_EQ(a.Serialize(), doc.Serialize());
  EXPECT_EQ(b.Serialize(), doc.Serialize());
  // Only the file is there: no sibling left behind.
  int entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(prefix / "data/ravuzuz/deep")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(JsonFiles, SavingADocumentWithoutRootLeavesAnEmptyFile) {
  TempPrefix prefix;
  Document good;
  good[u"a"].SetInt(1);
  ASSERT_TRUE(good.SaveFile(u"C:\\data\\list.dat"));
  Document empty;
  EXPECT_FALSE(empty.SaveFile(u"C:\\data\\list.dat"));
  EXPECT_TRUE(std::filesystem::exists(prefix / "data/list.dat"));
  EXPECT_EQ(std::filesystem::file_size(prefix / "data/list.dat"), 0u);
  Document reload;
  EXPECT_FALSE(reload.LoadFile(u"C:\\data\\list.dat"));
}

TEST(JsonFiles, SaveFileFailsWhereNoFolderCanBeMade) {
  TempPrefix prefix;
  WriteBytes(prefix / "blocker", "x");  // a file where a folder would go
  Document doc;
  doc[u"a"].SetInt(1);
  EXPECT_FALSE(doc.SaveFile(u"C:\\blocker\\list.dat"));
  EXPECT_FALSE(doc.SaveFile(u"Q:\\list.dat"));
}

// A kill in the middle of a save leaves either the old or the new content,
// never a truncated or empty file.
TEST(JsonFiles, AKilledSaveNeverLeavesABrokenFile) {
  TempPrefix prefix;
  const std::u16string path = u"C:\\data\\ravuzuz\\downloadlist.dat";
  Document first, second;
  for (unsigned i = 0; i < 20000; ++i) {
    first[i][u"softid"].SetInt(static_cast<int>(i));
    second[i][u"filename"].SetString(u"setup-" + jsontest::W(std::to_string(i)) + u".exe");
  }
  ASSERT_TRUE(first.SaveFile(path));
  const std::u16string first_text = first.Serialize();
  const std::u16string second_text = second.Serialize();

  std::mt19937 random(12345);
  for (int round = 0; round < 8; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) (i % 2 ? first : second).SaveFile(path);
    }
    usleep(2000 + random() % 40000);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    SCOPED_TRACE(round);
    Document loaded;
    ASSERT_TRUE(loaded.LoadFile(path));
    const std::u16string text = loaded.Serialize();
    EXPECT_TRUE(text == first_text || text == second_text);
  }
}

}  // namespace
