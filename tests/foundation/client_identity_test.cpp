#include "foundation/clientIdentity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/serverApi.h"
#include "platform/os/handles.h"
#include "platform/os/modules.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/prefix.h"

namespace {

using testsupport::FakeSysfs;

// A machine with two PCI adapters, a virtual one and an SMBIOS system UUID,
// and a program folder of its own.
class IdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sysfs_.AddInterface("omvirt0", 2, "02:42:ac:11:00:02", "");
    sysfs_.AddInterface("ometh0", 3, "52:54:00:ab:cd:ef", "pci");
    sysfs_.AddInterface("ometh1", 4, "52:54:00:00:00:7f", "pci");
    uuid_bytes_ = std::string("\x44\x33\x22\x11\x66\x55\x88\x77\x99\xaa\xbb\xcc\xdd\xee\xff\x00", 16);
    sysfs_.SetSmbiosTable(testsupport::SmbiosType0() + testsupport::SmbiosType1(uuid_bytes_));
    CServerApi::Get().SetProgramDir(os::WindowsPath(program_.path()));
  }

  std::u16string Ini() const { return CServerApi::Get().IniPath(); }
  void WriteIni(const std::string& text) { std::ofstream(program_ / "Orlenmark.ini", std::ios::binary) << text; }
  std::u16string Read(const char16_t* section, const char16_t* key) {
    WCHAR buffer[100] = {};
    GetPrivateProfileStringW(section, key, u"<none>", buffer, 100, Ini().c_str());
    return buffer;
  }

  testsupport::TempPrefix prefix_;
  FakeSysfs sysfs_;
  testsupport::TempDir program_;
  std::string uuid_bytes_;
};

TEST_F(IdentityTest, SerialsOfThisMachine) {
  HardwareSerials serials = CollectHardwareSerials();
  EXPECT_EQ(serials.adapters, (std::vector<std::string>{"52-54-00-AB-CD-EF", "52-54-00-00-00-7F"}));
  // The UUID bytes read as four little-endian words.
  EXPECT_EQ(serials.smbios, std::vector<std::string>{"1122334477885566ccbbaa9900ffeedd"});
  std::vector<std::string> one;
  ASSERT_TRUE(GetAdapterMacs(one, 1));
  EXPECT_EQ(one.size(), 1u);

  // Without the firmware-table function there is no other way in (no WMI).
  os::HideExportForTesting("kernel32", "GetSystemFirmwareTable", true);
  std::vector<std::string> none{"x"};
  EXPECT_FALSE(GetSmbiosUuids(none, 6));
  EXPECT_TRUE(none.empty());
  os::HideExportForTesting("kernel32", "GetSystemFirmwareTable", false);
}

TEST(SmbiosWalk, StaysInsideStructuresAndTheTable) {
  std::string uuid(16, '\x01');
  auto table_of = [](const std::string& structures) {
    std::string t(8, '\0');
    t[4] = static_cast<char>(structures.size() & 0xFF);
    t[5] = static_cast<char>(structures.size() >> 8);
    return t + structures;
  };
  const std::string text = "01010101010101010101010101010101";
  EXPECT_EQ(SmbiosUuidsOfTable(table_of(testsupport::SmbiosType1(uuid)), 6), std::vector<std::string>{text});
  // Formatted length 8 or anything short of the UUID's end gives nothing.
  EXPECT_TRUE(SmbiosUuidsOfTable(table_of(testsupport::SmbiosType1(uuid, 8)), 6).empty());
  EXPECT_TRUE(SmbiosUuidsOfTable(table_of(testsupport::SmbiosType1(uuid, 20)), 6).empty());
  // Two structures, the second after the first one's strings.
  std::string two = testsupport::SmbiosType0() + testsupport::SmbiosType1(uuid) + testsupport::SmbiosType1(uuid);
  EXPECT_EQ(SmbiosUuidsOfTable(table_of(two), 6).size(), 2u);
  EXPECT_EQ(SmbiosUuidsOfTable(table_of(two), 1).size(), 1u);
  // A table cut inside a structure, a header length beyond the bytes, a
  // formatted length running past the end: no read outside.
  std::string whole = table_of(testsupport::SmbiosType1(uuid));
  for (std::size_t cut = 0; cut < 8 + 27; ++cut) {
    std::string part = whole.substr(0, cut);
    EXPECT_TRUE(SmbiosUuidsOfTable(part, 6).empty()) << cut;
  }
  std::string lying = whole;
  lying[4] = 0x7F;
  EXPECT_EQ(SmbiosUuidsOfTable(lying, 6).size(), 1u);
}

TEST_F(IdentityTest, IniWithoutSoftIsCompleted) {
  WriteIni("[other]\r\nx=1\r\n");
  ASSERT_EQ(CServerApi::Get().LoadIdentity(), 1);
  CServerApi& api = CServerApi::Get();
  EXPECT_EQ(api.soft_id, 1025);
  EXPECT_EQ(api.version, 100);
  EXPECT_EQ(api.channel, 0);
  EXPECT_EQ(api.version_show_w, u"1.0.0.42811");
  EXPECT_EQ(api.version_show, "1.0.0.42811");
  EXPECT_EQ(Read(u"soft", u"id"), u"1025");
  EXPECT_EQ(Read(u"soft", u"version"), u"100");
  EXPECT_EQ(Read(u"soft", u"versionShow"), u"1.0.0.42811");
  EXPECT_EQ(Read(u"soft", u"channel"), u"<none>");
  EXPECT_EQ(Read(u"other", u"x"), u"1");
  std::string uuid = os::Utf16ToAnsi(Read(u"config", u"uuid"));
  EXPECT_EQ(uuid, api.uuid);
  ASSERT_EQ(uuid.size(), 16u);
  EXPECT_EQ(uuid.find_first_of("+/="), std::string::npos);
  EXPECT_TRUE(CheckClientUuid(uuid));

  // A second start keeps it.
  ASSERT_EQ(CServerApi::Get().LoadIdentity(), 1);
  EXPECT_EQ(CServerApi::Get().uuid, uuid);
}

TEST_F(IdentityTest, ValuesAreKeptOrCut) {
  WriteIni("[soft]\r\nid=7\r\nversion=-3\r\nchannel=12\r\nversionShow=" + std::string(60, '9') + "\r\n");
  CServerApi::Get().LoadIdentity();
  CServerApi& api = CServerApi::Get();
  EXPECT_EQ(api.soft_id, 7);
  EXPECT_EQ(api.version, 100);
  EXPECT_EQ(api.channel, 12);
  EXPECT_EQ(api.version_show_w, std::u16string(49, u'9'));
  EXPECT_EQ(api.version_show, std::string(49, '9'));
  EXPECT_EQ(ReadSoftIniString(u"channel"), u"12");
  EXPECT_EQ(ReadSoftIniString(u"missing"), u"");
}

TEST_F(IdentityTest, DamagedOrForeignUuidsAreReplaced) {
  HardwareSerials here = CollectHardwareSerials();
  std::string valid = MakeClientUuidFrom(here, 1700000000);
  ASSERT_TRUE(CheckClientUuid(valid));

  std::string bad_check = valid;
  bad_check[15] = bad_check[15] == 'A' ? 'B' : 'A';
  HardwareSerials elsewhere{{"00-11-22-33-44-55", "00-11-22-33-44-56"}, {"deadbeefdeadbeefdeadbeefdeadbeef"}};
  std::string foreign = MakeClientUuidFrom(elsewhere, 1700000000);
  ASSERT_TRUE(CheckClientUuidAgainst(foreign, elsewhere));

  for (const std::string& stored : {bad_check, foreign, valid.substr(0, 12) + "====", valid.substr(0, 15),
                                    std::string("AAAAAAAAAAAAAAAAAAAAAAAA")}) {
    WriteIni("[config]\r\nuuid=" + stored + "\r\n");
    CServerApi::Get().LoadIdentity();
    std::string now = os::Utf16ToAnsi(Read(u"config", u"uuid"));
    EXPECT_NE(now, stored);
    EXPECT_TRUE(CheckClientUuid(now)) << stored;
  }

  WriteIni("[config]\r\nuuid=" + valid + "\r\n");
  CServerApi::Get().LoadIdentity();
  EXPECT_EQ(CServerApi::Get().uuid, valid);
}

TEST_F(IdentityTest, UuidSurvivesAllButOneSerialChanging) {
  HardwareSerials serials{{"AA-AA-AA-AA-AA-01", "AA-AA-AA-AA-AA-02"}, {"0123456789abcdef0123456789abcdef"}};
  std::string uuid = MakeClientUuidFrom(serials, 1);
  EXPECT_TRUE(CheckClientUuidAgainst(uuid, {{"BB-BB-BB-BB-BB-01"}, {"0123456789abcdef0123456789abcdef"}}));
  EXPECT_TRUE(CheckClientUuidAgainst(uuid, {{"AA-AA-AA-AA-AA-02"}, {}}));
  EXPECT_FALSE(CheckClientUuidAgainst(uuid, {{"BB-BB-BB-BB-BB-01"}, {"ffffffffffffffffffffffffffffffff"}}));
}

TEST_F(IdentityTest, WithoutSerialsANewUuidAtEveryStart) {
  FakeSysfs empty;  // no adapter, no SMBIOS table
  WriteIni("");
  CServerApi::Get().LoadIdentity();
  std::string first = CServerApi::Get().uuid;
  EXPECT_EQ(first.size(), 16u);
  EXPECT_FALSE(CheckClientUuid(first));
  Sleep(2);
  CServerApi::Get().LoadIdentity();
  EXPECT_EQ(os::Utf16ToAnsi(Read(u"config", u"uuid")), CServerApi::Get().uuid);
  EXPECT_NE(CServerApi::Get().uuid, first);
}

}  // namespace
