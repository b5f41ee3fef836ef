/*
 * Checks how version texts are split and compared, and how CountUpdates turns a scan result into a
 * number and a list of updates. The comparison works on the numbers found in the texts; the exempt
 * and ignored programs are then kept out of the count. Those two configurations are shared
 * instances, so they are emptied around each test. No registry or server is needed, because the
 * scan result is given as text.
 */
#include "cef/installed/update_comparison.h"

#include <gtest/gtest.h>

#include "cef/installed/avoid_update_config.h"
#include "cef/installed/ignore_update_config.h"
#include "cef/installed/install_ravuzuz.h"
#include "foundation/PvJsonEx.h"

namespace {

class UpdateComparisonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CIgnoreUpdateConfig::GetInstance()->ResetForTesting();
    CAvoidUpdateConfigMgr::GetInstance()->ResetForTesting();
  }
  // Resets again so that ids exempted or ignored here do not reach tests that use the same
  // instances later.
  void TearDown() override { SetUp(); }
};

TEST_F(UpdateComparisonTest, VersionTextsSplitIntoNumbers) {
  struct Case {
    std::u16string text;
    std::vector<std::uint64_t> numbers;
  };
  // Reading ends at the first character after the number run that is neither digit nor dot, so
  // "2026.1 (build 7)" gives 2026 and 1 without the 7. A part too long for 64 bits becomes 9999,
  // and the part with the full-width digit becomes 8888.
  const Case cases[] = {
      {u"1.2.3", {1, 2, 3}},
      {u"2.1 beta", {2, 1}},
      {u"ver7", {7}},
      {u"ver.2.0", {2, 0}},  // the dot before the first digit is not read again
      {u"no digits", {}},
      {u"", {}},
      {u"1..2", {1, 2}},
      {u"10.0.19045", {10, 0, 19045}},
      {u"99999999999999999999999.1", {9999, 1}},
      {u"\uFF11.2", {8888, 2}},  // a full-width digit
      {u"2026.1 (build 7)", {2026, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(SplitVersionNumbers(c.text), c.numbers);
  }
}

TEST_F(UpdateComparisonTest, NewerCatalogueVersionsAreUpdates) {
  struct Case {
    std::u16string installed, catalogue;
    bool update;
  };
  // Numbers are compared from the left: 10 beats 9, though as text "9.9" would sort higher. With
  // an equal start the longer version is newer, so 1.2 is updated to 1.2.0. An empty text on
  // either side means no update, unlike an installed text without digits.
  const Case cases[] = {
      {u"1.2.0.5", u"1.2.0.6", true},  // the commas of "1,2,0,5" become dots before the test
      {u"10.0", u"9.9", false},        // numbers, not text
      {u"1.2", u"1.2.0", true},
      {u"1.2.0", u"1.2", false},
      {u"3.2.1", u"3.2.1", false},
      {u"6.0.0", u"7.2.0", true},
      {u"beta", u"1.0", true},  // no digit installed
      {u"1.0", u"beta", false},
      {u"", u"1.0", false},
      {u"1.0", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.installed.begin(), c.installed.end()) + " vs " +
                 std::string(c.catalogue.begin(), c.catalogue.end()));
    // The id is neither exempt nor ignored after SetUp, so the versions alone decide.
    EXPECT_EQ(IsUpdateNeeded(1001, c.installed, c.catalogue), c.update);
  }
}

// Two of the four entries are updates: 1001 goes from 3,2,0 to 3.2.1 and 1005 from 11.8.1 to
// 12.0.0. 1003 is current, and 1004 has no installed version to compare.
std::u16string ScanResult() {
  return uR"({"softList":[
    {"softid":1001,"name":"墨光文本编辑器","displayName":"Lumen Text Editor","version":"3.2.1","displayVersion":"3,2,0",
     "versionid":302010,"status":1,"logo":"l","shortcomment":"s","reg":["a","b"],"mainFilename":"x","filePath":"p"},
    {"softid":1003,"version":"2.4.0","displayVersion":"2.4.0"},
    {"softid":1004,"version":"8.0.3"},
    {"softid":1005,"name":"港湾影音","version":"12.0.0","displayVersion":"11.8.1","reg":"HKLM"}]})";
}

TEST_F(UpdateComparisonTest, UpdateListCopiesTheEntriesWithNewerVersions) {
  std::u16string list = u"untouched";
  // Without the build flag only the count is made, and the caller's list is not touched.
  EXPECT_EQ(CInstallRavuZuz::CountUpdates(ScanResult(), false, list), 2);
  EXPECT_EQ(list, u"untouched");

  EXPECT_EQ(CInstallRavuZuz::CountUpdates(ScanResult(), true, list), 2);
  // Members in key order, the installed version as the scan gave it, an
  // array "reg" as empty text, missing members empty or 0.
  EXPECT_EQ(list,
            uR"({"softList":[{"displayName":"Lumen Text Editor","displayVersion":"3,2,0","logo":"l","name":"墨光文本编辑器",)"
            uR"("reg":"","shortcomment":"s","softid":1001,"status":1,"version":"3.2.1","versionid":302010},)"
            uR"({"displayName":"","displayVersion":"11.8.1","logo":"","name":"港湾影音","reg":"HKLM","shortcomment":"",)"
            uR"("softid":1005,"status":0,"version":"12.0.0","versionid":0}]})");
}

TEST_F(UpdateComparisonTest, ResultsWithoutProgramsCountNothing) {
  struct Case {
    std::u16string result;
    std::u16string list_after;  // with the build flag
  };
  // Text that cannot be parsed leaves the list alone, while valid JSON without programs empties
  // it.
  const Case cases[] = {
      {u"", u"untouched"},
      {u"not json", u"untouched"},
      {u"{\"other\":1}", u""},
      {u"{\"softList\":null}", u""},
  };
  for (const Case& c : cases) {
    std::u16string list = u"untouched";
    EXPECT_EQ(CInstallRavuZuz::CountUpdates(c.result, true, list), 0);
    EXPECT_EQ(list, c.list_after);
  }
}

TEST_F(UpdateComparisonTest, ExemptAndIgnoredProgramsAreNeverCounted) {
  std::u16string list;
  // Exempting 1005 leaves 1001 as the one update.
  ASSERT_TRUE(CAvoidUpdateConfigMgr::GetInstance()->ParseIds(R"({"ids":[1005]})"));
  EXPECT_EQ(CInstallRavuZuz::CountUpdates(ScanResult(), true, list), 1);

  CIgnoreUpdateConfig* ignore = CIgnoreUpdateConfig::GetInstance();
  // Another version ignored: the versions decide.
  ASSERT_TRUE(ignore->SetIgnore(u"1001", u"3.2.0", 0));
  EXPECT_EQ(CInstallRavuZuz::CountUpdates(ScanResult(), true, list), 1);
  // This version, in other letters (the same entry is updated).
  ASSERT_TRUE(ignore->SetIgnore(u"1001", u"3.2.1", 0));
  EXPECT_EQ(CInstallRavuZuz::CountUpdates(ScanResult(), true, list), 0);
  // The list still held 1001 from the call before; with nothing to update it becomes empty text,
  // not an empty "softList".
  EXPECT_EQ(list, u"");
  // Removed first, so that the entry for 3.2.1 cannot be what hides the program in the last check.
  ignore->RemoveIgnore(u"1001");
  ASSERT_TRUE(ignore->SetIgnore(u"1001", u"", 1));  // every version
  EXPECT_EQ(CInstallRavuZuz::CountUpdates(ScanResult(), false, list), 0);
}

}  // namespace
