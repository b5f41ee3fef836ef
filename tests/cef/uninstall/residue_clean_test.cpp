/*
 * Checks on a real folder tree that leftovers of removed programs are found and deleted, and that
 * nothing outside a rule's folder is touched. Most tests write a rule library, create files under
 * the application data folder, scan, and pass the leftovers of the resulting row to
 * CleanLeftovers. Others hand it items made by hand, to show that the cleaning step checks paths
 * itself and does not rely on the scan. A folder outside the rules serves as the witness: tests
 * point links at it and then check that its files are still there.
 */
#include "cef/uninstall/residue_clean.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <iterator>

#include "cef/uninstall/residue_scan.h"
#include "tests/cef/uninstall/residue_fixture.h"

namespace {

using namespace uninstalltest;

class ResidueClean : public ResidueWorld {
 protected:
  // A library with one program (id 7, "Vendor App") whose leftovers are the
  // rule folder %APPDATA%\<folder> (recursive, all files, the folder too).
  void LibraryFor(const std::string& folder, const std::string& install = "") {
    // The last two numbers of the rule stand for taking sub-folders along and for removing the
    // folder itself. With no install check given, nothing marks the program as installed, so its
    // folder counts as leftovers.
    WriteLibrary("<soft id=\"7\" name=\"Vendor App\"/>",
                 Soft(7, Dir("%APPDATA%\\" + folder, "*", 1, 1), install));
  }
  UninstallSoftList Scan() {
    UninstallSoftList rows;
    AppendResidueRows(rows);
    return rows;
  }
  void WriteOutside() {
    // The link tests reuse these names inside the rule folder, so a clean that followed a link
    // would find and delete exactly these files.
    WriteFile(outside_ / "victim/secret.txt", "keep me");
    WriteFile(outside_ / "victim/deeper/more.txt", "keep me too");
  }
  void ExpectOutsideIntact() {
    EXPECT_TRUE(fs::exists(outside_ / "victim/secret.txt"));
    EXPECT_TRUE(fs::exists(outside_ / "victim/deeper/more.txt"));
  }
};

TEST_F(ResidueClean, LeftoversOfARemovedProgramAreFoundAndCleaned) {
  LibraryFor("Vendor");
  WriteFile(appdata_host_ + "/Vendor/settings.ini", "abc");
  WriteFile(appdata_host_ + "/Vendor/cache/big.bin", "0123456789");
  auto rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].residue);
  EXPECT_EQ(rows[0].display_name, u"Vendor App");
  EXPECT_EQ(rows[0].button_text, u"清除残留");
  // The row's size is the sum over the folder and its sub-folders: 3 bytes of settings.ini and 10
  // of big.bin.
  EXPECT_EQ(rows[0].size, 13u);
  EXPECT_NE(rows[0].icon.find(u"data\\softicon\\softicon48\\7.png"), std::u16string::npos);
  CleanLeftovers(rows[0].leftovers);
  EXPECT_FALSE(fs::exists(appdata_host_ + "/Vendor"));
  // Only the rule's own folder goes; the application data folder above it has to stay.
  EXPECT_TRUE(fs::exists(appdata_host_));
  EXPECT_TRUE(Scan().empty());
}

TEST_F(ResidueClean, InstalledProgramAndRepeatedIdsGiveOneRowAtMost) {
  WriteFile(appdata_host_ + "/Vendor/a.txt");
  const std::string check = "<reg keypath=\"HKEY_CURRENT_USER\\Software\\Vendor\" valname=\"Path\"/>";
  WriteLibrary("<soft id=\"7\" name=\"Vendor App\"/><soft id=\"7\" name=\"Again\"/>",
               Soft(7, Dir("%APPDATA%\\Vendor", "*", 1, 1), check));
  EXPECT_EQ(Scan().size(), 1u);
  // Once the value named by the install check exists, the same folder belongs to a program still
  // in use and must no longer be offered for cleaning.
  SetString(HKEY_CURRENT_USER, u"Software\\Vendor", u"Path", u"C:\\Vendor", KEY_WOW64_64KEY);
  EXPECT_TRUE(Scan().empty());  // installed (found in the 64-bit view)
}

TEST_F(ResidueClean, BrokenLibrariesGiveNoRows) {
  // Real leftovers exist, so the empty results below come from the unreadable library and not from
  // a lack of files.
  WriteFile(appdata_host_ + "/Vendor/a.txt");
  fs::create_directories(program_ / "data/trashclean");
  // Three ways to be broken: bytes that are no library, a properly packed library whose XML stops
  // in the middle, and 80 zero bytes. The missing file is tried after the loop.
  for (const std::string& bytes : {std::string("garbage"), PackDatLib("<lib><groupdes>", 1), std::string(80, '\0')}) {
    std::ofstream(program_ / "data/trashclean/trashcfg.dat", std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_TRUE(Scan().empty());
  }
  fs::remove(program_ / "data/trashclean/trashcfg.dat");
  EXPECT_TRUE(Scan().empty());
}

TEST_F(ResidueClean, RuleFolderThatIsALinkOutsideIsNeverTouched) {
  WriteOutside();
  LibraryFor("Linked");
  fs::create_directory_symlink(outside_ / "victim", appdata_host_ + "/Linked");
  EXPECT_TRUE(Scan().empty());
  // Even a hand-made item naming it deletes nothing behind the link.
  std::u16string folder = appdata_ + u"\\Linked";
  CleanLeftovers({{folder, u"*", {folder + u"\\secret.txt", folder + u"\\deeper", folder}, 0}});
  ExpectOutsideIntact();
}

TEST_F(ResidueClean, LinksInsideTheFolderAreRemovedAsLinksOnly) {
  WriteOutside();
  LibraryFor("Vendor");
  WriteFile(appdata_host_ + "/Vendor/own.txt");
  fs::create_directory_symlink(outside_ / "victim", appdata_host_ + "/Vendor/inner");
  fs::create_symlink(outside_ / "victim/secret.txt", appdata_host_ + "/Vendor/secret-link.txt");
  auto rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  CleanLeftovers(rows[0].leftovers);
  EXPECT_FALSE(fs::exists(appdata_host_ + "/Vendor"));
  ExpectOutsideIntact();
  // A path through a link inside the folder is refused outright.
  fs::create_directories(appdata_host_ + "/Other");
  fs::create_directory_symlink(outside_ / "victim", appdata_host_ + "/Other/inner");
  std::u16string folder = appdata_ + u"\\Other";
  // One path uses forward slashes and the other backslashes, so the check for links has to look at
  // each folder on the way whichever separator is used.
  CleanLeftovers({{folder, u"*", {folder + u"/inner/secret.txt", folder + u"\\inner\\deeper"}, 0}});
  ExpectOutsideIntact();
}

TEST_F(ResidueClean, FoldersSwappedForLinksBetweenScanAndCleanAreNotFollowed) {
  WriteOutside();
  LibraryFor("Vendor");
  WriteFile(appdata_host_ + "/Vendor/sub/secret.txt");
  WriteFile(appdata_host_ + "/Vendor/sub/deeper/more.txt");
  auto rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  // Of everything in the tree, only Vendor and sub do not lie below sub. Three recorded paths
  // therefore include at least one below it, which the swap that follows turns into a path through
  // a link.
  ASSERT_EQ(rows[0].leftovers.at(0).paths.size(), 3u);
  // The sub-folder becomes a link to the outside folder, which has files of the same names.
  fs::rename(appdata_host_ + "/Vendor/sub", appdata_host_ + "/moved");
  fs::create_directory_symlink(outside_ / "victim", appdata_host_ + "/Vendor/sub");
  CleanLeftovers(rows[0].leftovers);
  ExpectOutsideIntact();
  // The files moved away also survive, since the clean goes by the recorded paths and those no
  // longer lead to them.
  EXPECT_TRUE(fs::exists(appdata_host_ + "/moved/secret.txt"));

  // The rule folder itself swapped for a link.
  WriteFile(appdata_host_ + "/Vendor/sub2/secret.txt");
  // A fresh scan is needed because the earlier rows know nothing of sub2. This time the swap
  // happens at the top of the rule instead of inside it.
  rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  fs::rename(appdata_host_ + "/Vendor", appdata_host_ + "/moved2");
  fs::create_directory_symlink(outside_ / "victim", appdata_host_ + "/Vendor");
  CleanLeftovers(rows[0].leftovers);
  ExpectOutsideIntact();
  // The link in place of the rule folder stays, unlike links found inside a rule folder, which are
  // themselves removed.
  EXPECT_TRUE(fs::is_symlink(appdata_host_ + "/Vendor"));
}

TEST_F(ResidueClean, ProtectedFoldersAndPathsOutsideTheRuleStay) {
  WriteFile(appdata_host_ + "/Other/keep.txt");
  WriteFile(appdata_host_ + "/Vendor/x.txt");
  const std::u16string windows = EnvironmentValue(u"SystemRoot");
  WriteFile(Host(windows) + "/system.ini");
  // The first three items name the application data folder, the Windows folder and the drive root
  // as the rule folder, and all must be refused. The last has an acceptable folder but paths
  // outside it. Its second path begins with the folder's own text and leaves it through "..", so
  // comparing prefixes alone would let it pass.
  CleanLeftovers({{appdata_, u"*", {appdata_}, 0},
                  {windows, u"*", {windows}, 0},
                  {u"C:\\", u"*", {u"C:\\"}, 0},
                  {appdata_ + u"\\Vendor", u"*", {appdata_ + u"\\Other\\keep.txt", appdata_ + u"\\Vendor\\..\\Other"}, 0}});
  EXPECT_TRUE(fs::exists(appdata_host_ + "/Other/keep.txt"));
  EXPECT_TRUE(fs::exists(appdata_host_ + "/Vendor/x.txt"));
  EXPECT_TRUE(fs::exists(Host(windows) + "/system.ini"));
}

TEST_F(ResidueClean, ReadOnlyFileInsideASubFolderStaysAndKeepsTheRow) {
  // The folder's own files match; the sub-folder goes with the folder.
  WriteLibrary("<soft id=\"7\" name=\"Vendor App\"/>", Soft(7, Dir("%APPDATA%\\Vendor", "*", 0, 1)));
  WriteFile(appdata_host_ + "/Vendor/a.txt");
  WriteFile(appdata_host_ + "/Vendor/sub/locked.txt");
  ::chmod((appdata_host_ + "/Vendor/sub/locked.txt").c_str(), 0444);
  auto rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  CleanLeftovers(rows[0].leftovers);
  EXPECT_FALSE(fs::exists(appdata_host_ + "/Vendor/a.txt"));
  // The host would allow this deletion, as it depends on the directory's permissions and not on
  // the file's mode. The file stays because the clean itself respects the read-only mark here.
  EXPECT_TRUE(fs::exists(appdata_host_ + "/Vendor/sub/locked.txt"));
  // The folder could not be emptied, so the next scan offers it again.
  EXPECT_EQ(Scan().size(), 1u);
}

TEST_F(ResidueClean, AHardLinkToAReadOnlyFileOutsideLeavesThatFileAsItWas) {
  const std::string outside_file = outside_ / "victim/readonly.dat";
  WriteFile(outside_file, "shared");
  ASSERT_EQ(::chmod(outside_file.c_str(), 0444), 0);
  // This rule takes sub-folders along, so both linked files are matched by it and are removed
  // although they are read-only, unlike the locked file of the previous test.
  LibraryFor("Vendor");
  fs::create_directories(appdata_host_ + "/Vendor/sub");
  fs::create_hard_link(outside_file, appdata_host_ + "/Vendor/linked.dat");
  fs::create_hard_link(outside_file, appdata_host_ + "/Vendor/sub/linked.dat");
  auto rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  CleanLeftovers(rows[0].leftovers);
  // Both names are gone; the file they shared is unchanged.
  EXPECT_FALSE(fs::exists(appdata_host_ + "/Vendor"));
  struct stat st {};
  ASSERT_EQ(::stat(outside_file.c_str(), &st), 0);
  // All hard links share one mode, so lifting the write protection in order to delete a name would
  // show up on the outside file. The mask drops the file type and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // The count was 3 with the two names in Vendor; 1 means that only the outside name is left.
  EXPECT_EQ(st.st_nlink, 1u);
  std::ifstream in(outside_file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "shared");
}

}  // namespace
