#include "platform/os/installer_products.h"

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "platform/os/registry_data.h"
#include "platform/os/settings.h"
#include "tests/support/prefix.h"

namespace {

TEST(PackedGuid, FollowsTheInstallerRule) {
  struct Case {
    std::u16string guid, packed;
  };
  const Case cases[] = {
      {u"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", u"87654321CBA90FED21436587A9CBED0F"},
      {u"{90160000-008C-0000-0000-0000000FF1CE}", u"00006109C80000000000000000F01FEC"},
      {u"{abcdef01-2345-6789-abcd-ef0123456789}", u"10FEDCBA54329876BADCFE1032547698"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::PackGuid(c.guid), c.packed);
    std::u16string upper = c.guid;
    for (auto& ch : upper)
      if (ch >= u'a' && ch <= u'f') ch = static_cast<char16_t>(ch - 32);
    EXPECT_EQ(os::UnpackGuid(c.packed), upper);
  }
  for (const char16_t* bad : {u"", u"12345678-9ABC-DEF0-1234-56789ABCDEF0", u"{12345678-9ABC-DEF0-1234-56789ABCDEFG}",
                              u"{123456789ABC-DEF0-1234-56789ABCDEF0-}"})
    EXPECT_EQ(os::PackGuid(bad), u"");
  EXPECT_EQ(os::UnpackGuid(u"87654321CBA90FED21436587A9CBED0"), u"");
}

class InstallerProductsTest : public ::testing::Test {
 protected:
  void TearDown() override { os::OverrideSetting("registry_hklm_readonly", std::nullopt); }

  static os::InstallerProduct Demo() {
    os::InstallerProduct product;
    product.product_code = u"{6C1A3B7E-2F44-4D0B-9E1A-5A6B7C8D9E0F}";
    product.name = u"演示工具包";
    product.version = u"2.5.1200";
    product.publisher = u"Demo Soft";
    product.install_location = u"C:\\Program Files (x86)\\Demo Kit\\";
    product.icon = u"C:\\Windows\\Installer\\{6C1A3B7E-2F44-4D0B-9E1A-5A6B7C8D9E0F}\\demo.ico";
    product.package_name = u"demo-kit.msi";
    product.local_package = u"C:\\Windows\\Installer\\1a2b3c.msi";
    product.estimated_size_kb = 2048;
    return product;
  }

  std::u16string Read(const std::u16string& path, const char16_t* name, REGSAM view, DWORD* type = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
      return u"<no key>";
    DWORD got = 0;
    std::string data;
    std::u16string text = os::RegReadValue(key, name, got, data) == ERROR_SUCCESS ? os::RegBytesToString(data)
                                                                                   : u"<no value>";
    if (type) *type = got;
    if (got == REG_DWORD) text = std::u16string(1, static_cast<char16_t>(os::RegBytesToDword(data)));
    RegCloseKey(key);
    return text;
  }

  testsupport::TempPrefix prefix_;
};

TEST_F(InstallerProductsTest, RegisteredProductsSitWhereTheProgramReadsThem) {
  ASSERT_TRUE(os::RegisterInstallerProduct(Demo()));
  const std::u16string packed = u"E7B3A1C644F2B0D4E9A1A5B6C7D8E9F0";
  ASSERT_EQ(os::PackGuid(Demo().product_code), packed);

  // The uninstall manager's icon lookup, in either view of HKLM.
  for (REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
    EXPECT_EQ(Read(u"SOFTWARE\\Classes\\Installer\\Products\\" + packed, u"ProductName", view), u"演示工具包");
    EXPECT_EQ(Read(u"SOFTWARE\\Classes\\Installer\\Products\\" + packed, u"ProductIcon", view), Demo().icon);
  }
  // A 32-bit package's uninstall entry is in the 32-bit view only.
  const std::u16string entry = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Demo().product_code;
  DWORD type = 0;
  EXPECT_EQ(Read(entry, u"UninstallString", KEY_WOW64_32KEY, &type),
            u"MsiExec.exe /X{6C1A3B7E-2F44-4D0B-9E1A-5A6B7C8D9E0F}");
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(Read(entry, u"WindowsInstaller", KEY_WOW64_32KEY), std::u16string(1, u'\1'));
  EXPECT_EQ(Read(entry, u"DisplayName", KEY_WOW64_64KEY), u"<no key>");
  EXPECT_EQ(Read(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products\\" +
                     packed + u"\\InstallProperties",
                 u"LocalPackage", KEY_WOW64_64KEY),
            u"C:\\Windows\\Installer\\1a2b3c.msi");

  auto found = os::FindInstallerProduct(u"{6c1a3b7e-2f44-4d0b-9e1a-5a6b7c8d9e0f}");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, Demo().name);
  EXPECT_EQ(found->version, u"2.5.1200");
  EXPECT_EQ(found->package_name, u"demo-kit.msi");
  EXPECT_EQ(found->estimated_size_kb, 2048u);
  EXPECT_FALSE(found->x64);
  ASSERT_EQ(os::ListInstallerProducts().size(), 1u);

  EXPECT_TRUE(os::UnregisterInstallerProduct(Demo().product_code));
  EXPECT_FALSE(os::FindInstallerProduct(Demo().product_code).has_value());
  EXPECT_EQ(Read(entry, u"DisplayName", KEY_WOW64_32KEY), u"<no key>");
  EXPECT_TRUE(os::ListInstallerProducts().empty());
  EXPECT_TRUE(os::UnregisterInstallerProduct(Demo().product_code));
}

TEST_F(InstallerProductsTest, WithoutRightsNothingIsWritten) {
  os::OverrideSetting("registry_hklm_readonly", "1");
  EXPECT_FALSE(os::RegisterInstallerProduct(Demo()));
  os::OverrideSetting("registry_hklm_readonly", std::nullopt);
  EXPECT_FALSE(os::FindInstallerProduct(Demo().product_code).has_value());
  os::InstallerProduct bad = Demo();
  bad.product_code = u"not-a-guid";
  EXPECT_FALSE(os::RegisterInstallerProduct(bad));
}

}  // namespace
