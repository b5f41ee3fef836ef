/*
 * Checks the packed library container and the readers of the rule XML inside it. The container
 * tests pack XML or build raw bytes, store them in a temporary prefix and load them back, so
 * header checks and unmasking run on real files. The rule tests parse XML held in memory and
 * compare the resulting structures field by field. The random test joins both halves: whatever the
 * loader accepts goes on to the XML parser and the two rule readers.
 */
#include "cef/uninstall/residue_library.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <random>

#include "platform/os/paths.h"
#include "tests/support/prefix.h"

namespace {

// The stream is a temporary, so the file is closed before the loader opens it. Truncation matters
// because the cases reuse one file name and a shorter one must not keep an older tail.
void WriteBytes(const std::string& host, const std::string& bytes) {
  std::ofstream(host, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stores the lowest byte first, so 0x20 becomes 20 00 00 00. There is no bounds check: `at` + 4
// must not exceed the size of `bytes`.
void SetLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

class ResidueLibraryFile : public ::testing::Test {
 protected:
  // The prefix root is drive C:, so both paths name the same file.
  bool Load(const std::string& bytes, PvDatLibContent& content) {
    WriteBytes(prefix_ / "lib.dat", bytes);
    return LoadDatLibFile(u"C:\\lib.dat", content);
  }
  testsupport::TempPrefix prefix_;
};

TEST_F(ResidueLibraryFile, PackedPayloadComesBackUnmaskedWithAnyMask) {
  // The two characters outside ASCII take three UTF-8 bytes each, so the payload is 19 bytes long
  // and the length check below counts bytes, not characters.
  const std::string xml = "<r a=\"1\">墨光</r>";
  for (unsigned char mask : {0x00, 0x5A, 0xFF}) {
    SCOPED_TRACE(int(mask));
    const std::string packed = PackDatLib(xml, mask);
    EXPECT_EQ(packed.substr(80) == xml, mask == 0);  // a mask of 0 leaves the payload as it is
    PvDatLibContent content;
    ASSERT_TRUE(Load(packed, content));
    EXPECT_EQ(content.payload_length, xml.size());
    EXPECT_EQ(std::string(content.Text()), xml);
    // The buffer ends in a zero that payload_length leaves out.
    EXPECT_EQ(content.payload.back(), 0);
  }
}

TEST_F(ResidueLibraryFile, DamagedContainersAreRefused) {
  // An 80-byte header and a 4-byte payload, 84 bytes in all; most cases below spoil one property
  // of it.
  const std::string good = PackDatLib("<r/>", 7);
  struct Case {
    const char* what;
    std::string bytes;
    bool loads;
  };
  std::vector<Case> cases;
  cases.push_back({"79 bytes", good.substr(0, 79), false});
  cases.push_back({"empty", "", false});
  std::string wrong_size = good;
  // Offset 24 holds the size of the whole file: 85 is recorded for 84 bytes.
  SetLe32(wrong_size, 24, static_cast<std::uint32_t>(good.size() + 1));
  cases.push_back({"recorded size one more", wrong_size, false});
  std::string version_two = good;
  SetLe32(version_two, 44, 2);
  cases.push_back({"version 2", version_two, false});
  std::string magic = good;
  magic[0] = 'X';
  cases.push_back({"no mark", magic, false});
  // Offset + length exactly at the end loads; one byte further does not.
  std::string at_end = PackDatLib("<r/>", 0) + "pad";
  // The padding makes 87 bytes, so the recorded size must follow or the case would fail for that
  // reason. Offset 83 plus length 4 is exactly 87; length 5 gives 88.
  SetLe32(at_end, 24, static_cast<std::uint32_t>(at_end.size()));
  SetLe32(at_end, 36, static_cast<std::uint32_t>(at_end.size() - 4));
  SetLe32(at_end, 40, 4);
  cases.push_back({"payload ends at the end", at_end, true});
  std::string past_end = at_end;
  SetLe32(past_end, 40, 5);
  cases.push_back({"payload one byte past the end", past_end, false});
  std::string huge_offset = good;
  // In 32 bits the sum would be 0x10, which lies inside the file and would pass a careless range
  // check.
  SetLe32(huge_offset, 36, 0xFFFFFFF0u);
  SetLe32(huge_offset, 40, 0x20u);  // offset + length wraps in 32 bits
  cases.push_back({"offset near the top", huge_offset, false});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PvDatLibContent content;
    EXPECT_EQ(Load(c.bytes, content), c.loads);
  }
  PvDatLibContent content;
  EXPECT_FALSE(LoadDatLibFile(u"C:\\missing.dat", content));
}

TEST_F(ResidueLibraryFile, RandomBytesNeverCrashTheLoader) {
  // The fixed seed repeats the same bytes in every run, so a crash can be reproduced.
  std::mt19937 random(42);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 300, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    if (round % 2 && bytes.size() >= 80) {
      // A header that passes the first checks, with random offsets.
      std::memcpy(bytes.data(), "HLVP", 4);
      // The offset and length at 36 and 40 stay random, which sends odd rounds of 80 bytes or more
      // on to the range check.
      SetLe32(bytes, 24, static_cast<std::uint32_t>(bytes.size()));
      SetLe32(bytes, 44, 1);
    }
    PvDatLibContent content;
    if (Load(bytes, content)) {
      tinyxml2::XMLDocument document;
      // The parse result is ignored on purpose: the rule readers must also cope with a document
      // that failed to parse.
      document.Parse(content.Text(), content.payload_length);
      std::vector<ResidueGroup> groups;
      ResidueRuleMap rules;
      ParseResidueGroups(document, groups, {12, 24});
      ParseResidueSofts(document, rules);
    }
  }
}

constexpr char kRules[] = R"(<lib>
  <groupdes>
    <item gid="12" description="常用"><softlist><soft id="1" name="One"/><soft id="2" name="Two"/></softlist></item>
    <item gid="13" description="other"><softlist><soft id="3" name="Three"/><soft id="4" name="Four"/></softlist></item>
    <item gid="24" description="更多"><softlist><soft id="1" name="Ünï墨€"/></softlist></item>
  </groupdes>
  <softs>
    <item soft="1" id="10" name="First" defsel="1">
      <uninstall_residual_rule>
        <process name="one.exe"/>
        <install><reg keypath="HKEY_CURRENT_USER\Software\One" valname="Path"/></install>
        <os name=" win10 |win11|">
          <execute level="2" name="data" subid="3" category="cache; config">
            <dir depth="x9" delFolder="1" wildcard="*.log" path="%APPDATA%\One" checksoft="1"/>
          </execute>
        </os>
      </uninstall_residual_rule>
    </item>
    <item soft="1" id="11" name="Second"><uninstall_residual_rule/></item>
    <item soft="5" id="50" name="No rule"/>
  </softs>
</lib>)";

TEST(ResidueRuleFile, GroupsAndRulesAreReadAsWritten) {
  tinyxml2::XMLDocument document;
  ASSERT_EQ(document.Parse(kRules), tinyxml2::XML_SUCCESS);
  std::vector<ResidueGroup> groups;
  ParseResidueGroups(document, groups, {12, 24});
  ASSERT_EQ(groups.size(), 2u);  // group 13 is not wanted
  EXPECT_EQ(groups[0].gid, 12);
  EXPECT_EQ(groups[0].description, u"常用");
  ASSERT_EQ(groups[0].softs.size(), 2u);
  EXPECT_EQ(groups[0].softs[1].id, 2);
  EXPECT_EQ(groups[0].softs[1].name, u"Two");
  EXPECT_EQ(groups[1].softs[0].name, u"Ünï墨€");  // kept whole, also outside the system code page

  ResidueRuleMap rules;
  ParseResidueSofts(document, rules);
  ASSERT_EQ(rules.size(), 1u);  // a second rule for soft 1 is dropped; an item without a rule adds nothing
  // The map key is the `soft` attribute, while the rule's own id comes from `id`, hence 1 here and
  // 10 below.
  const SoftResidueRule& rule = rules.at(1);
  EXPECT_EQ(rule.id, 10);
  EXPECT_EQ(rule.name, u"First");
  EXPECT_EQ(rule.processes, std::vector<std::u16string>{u"one.exe"});
  ASSERT_EQ(rule.install_checks.size(), 1u);
  EXPECT_EQ(rule.install_checks[0].keypath, u"HKEY_CURRENT_USER\\Software\\One");
  ASSERT_EQ(rule.os_rules.size(), 1u);
  // Names are split at each bar and trimmed; the bar at the end yields an empty last name, which
  // is kept.
  EXPECT_EQ(rule.os_rules[0].os_names, (std::vector<std::u16string>{u"win10", u"win11", u""}));
  const ResidueExecuteRule& execute = rule.os_rules[0].executes.at(0);
  EXPECT_EQ(execute.level, 2);
  EXPECT_EQ(execute.categories, (std::vector<std::u16string>{u"cache", u"config"}));
  const ResidueDirRule& dir = execute.dirs.at(0);
  EXPECT_EQ(dir.recursion, 0);  // missing
  EXPECT_EQ(dir.depth, 0);      // letters
  EXPECT_EQ(dir.delFolder, 1);
  EXPECT_EQ(dir.wildcard, u"*.log");
  EXPECT_EQ(dir.path, u"%APPDATA%\\One");
  EXPECT_EQ(dir.checksoft, 1);
}

TEST(ResidueRuleFile, AttributeReadersWithoutElement) {
  EXPECT_EQ(XmlAttrInt("a", nullptr), 0);
  EXPECT_EQ(XmlAttrText("a", nullptr), u"");
  tinyxml2::XMLDocument document;
  document.Parse(R"(<e n=" 42abc" m="-7" big="99999999999"/>)");
  // Leading blanks are skipped and reading stops at the first character that is no digit.
  EXPECT_EQ(XmlAttrInt("n", document.FirstChildElement()), 42);
  EXPECT_EQ(XmlAttrInt("m", document.FirstChildElement()), -7);
  // A number too large for an int is held at the maximum instead of wrapping.
  EXPECT_EQ(XmlAttrInt("big", document.FirstChildElement()), 2147483647);
}

}  // namespace
