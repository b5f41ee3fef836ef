/*
 * Follows a target path into shortcut data and back out at several levels: bytes made and parsed
 * in memory, a hand-built environment block, the COM shell link object, and the shortcut program
 * run as a child process. Tests that use link files put them below a temporary prefix.
 */
#include "platform/os/shell_link.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "tests/support/prefix.h"

namespace {

TEST(ShellLinkTest, LinksKeepTheirTargets) {
  for (std::u16string target : {std::u16string(u"C:\\Program Files\\港湾影音\\harbor.exe"), std::u16string(u"Z:\\tmp\\a b.exe")})
    EXPECT_EQ(os::ShellLinkTarget(os::MakeShellLink(target)), target);
  EXPECT_EQ(os::ShellLinkTarget("not a link"), u"");
  std::string cut = os::MakeShellLink(u"C:\\App\\app.exe");
  cut.resize(90);  // link information cut off
  EXPECT_EQ(os::ShellLinkTarget(cut), u"");
}

TEST(ShellLinkTest, TheEnvironmentBlockNamesTheTargetUnexpanded) {
  std::string link = os::MakeShellLink(u"C:\\Old\\app.exe");
  // The flags start at offset 0x14, low byte first, so 0x200 is bit 0x02 of the byte at 0x15.
  link[0x15] |= 0x02;  // flags: has an expandable string (0x200)
  // The four zero bytes that end the link must follow the new block, so they are removed here and
  // added again after it.
  link.resize(link.size() - 4);  // drop the terminal block
  std::string block(0x314, '\0');
  block[0] = 0x14; block[1] = 0x03;  // size 0x314
  block[4] = 0x01; block[7] = static_cast<char>(0xA0);  // signature 0xA0000001
  std::u16string target = u"%ProgramFiles%\\App\\app.exe";
  for (std::size_t i = 0; i < target.size(); ++i) {
    // The wide path starts at 268, after 8 bytes of size and signature and a 260-byte narrow
    // field; the low byte of each unit comes first.
    block[8 + 260 + 2 * i] = static_cast<char>(target[i] & 0xFF);
    block[8 + 260 + 2 * i + 1] = static_cast<char>(target[i] >> 8);
  }
  link += block + std::string(4, '\0');
  // The block's path wins over C:\Old\app.exe, and the variable expands to the x86 folder, as a
  // 32-bit program sees it.
  EXPECT_EQ(os::ShellLinkTarget(link), u"C:\\Program Files (x86)\\App\\app.exe");
}

TEST(ShellLinkTest, TheShellLinkObjectReadsLinkFiles) {
  testsupport::TempPrefix prefix;
  ASSERT_TRUE(os::WriteShellLink(u"C:\\Links\\a.lnk", u"C:\\Target\\a.exe"));
  IPersistFile* file = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                             reinterpret_cast<void**>(&file)),
            S_OK);
  IShellLinkW* link = nullptr;
  ASSERT_EQ(file->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&link)), S_OK);
  void* other = nullptr;
  EXPECT_EQ(file->QueryInterface(GUID{1, 2, 3, {}}, &other), E_NOINTERFACE);
  EXPECT_TRUE(FAILED(file->Load(u"C:\\Links\\missing.lnk", STGM_READ)));
  ASSERT_EQ(file->Load(u"C:\\Links\\a.lnk", STGM_READ), S_OK);
  // Eight units hold seven characters and the null; the shortened copy still counts as success.
  char16_t path[8] = {};
  EXPECT_EQ(link->GetPath(path, 8, nullptr, 0), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Targ");  // cut to the buffer
  link->Release();
  file->Release();
}

TEST(ShellLinkTest, TheShortcutCommandWritesLinksForInstallers) {
  testsupport::TempPrefix prefix;
  // The single quotes keep the shell from altering the backslashes and splitting at the spaces.
  std::string command = "ORLENMARK_PREFIX='" + prefix.host() + "' " OM_PROGRAM_DIR "/shortcut " +
                        "'C:\\Users\\Public\\Desktop\\Demo.lnk' 'C:\\Program Files\\Demo\\demo.exe'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string bytes;
  ASSERT_TRUE(os::ReadWholeFile(u"C:\\Users\\Public\\Desktop\\Demo.lnk", bytes));
  EXPECT_EQ(os::ShellLinkTarget(bytes), u"C:\\Program Files\\Demo\\demo.exe");
  EXPECT_NE(std::system(OM_PROGRAM_DIR "/shortcut only-one 2>/dev/null"), 0);
}

}  // namespace
