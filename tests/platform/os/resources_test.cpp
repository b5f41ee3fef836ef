/*
 * Reads embedded resources through the find, load, lock and size calls, and compares them byte for
 * byte with files read from the source tree at run time.
 */
#include "platform/os/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/last_error.h"

namespace {

std::string SourceFile(const std::string& name) {
  std::ifstream in(std::string(OM_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Bytes(LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(nullptr, name, type);
  if (!found) return "<none>";
  HGLOBAL loaded = LoadResource(nullptr, found);
  auto* data = static_cast<const char*>(LockResource(loaded));
  // The length comes from SizeofResource because the data may hold zero bytes, which would cut a
  // plain C string short.
  return std::string(data, SizeofResource(nullptr, found));
}

TEST(Resources, EmbeddedFilesAreFoundByTypeAndId) {
  std::string theme = SourceFile("tests/platform/os/data/theme.bin");
  // SourceFile gives an empty string for a file it can't open, so this stops the test before any
  // misleading comparison.
  ASSERT_FALSE(theme.empty());
  EXPECT_EQ(Bytes(MAKEINTRESOURCEW(131), u"THEME"), theme);
  EXPECT_EQ(Bytes(MAKEINTRESOURCEW(131), u"theme"), theme);  // type names ignore case
  EXPECT_EQ(Bytes(u"#131", u"THEME"), theme);
  EXPECT_EQ(Bytes(u"Readme", MAKEINTRESOURCEW(10)), SourceFile("tests/platform/os/tests-process.cmake"));

  // Cleared so that 1814 below can only come from the failed find.
  SetLastError(0);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(132), u"THEME"), nullptr);
  EXPECT_EQ(GetLastError(), 1814u);  // name not found
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(131), u"NOTHING"), nullptr);
  EXPECT_EQ(GetLastError(), 1813u);  // type not found
}

}  // namespace
