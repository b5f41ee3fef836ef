// The calls the program entry makes of the layer: the elevation check and the
// bounded read of standard input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/os/security.h"
#include "platform/os/settings.h"
#include "platform/os/standard_input.h"

namespace {

bool IsMember(BYTE last_authority, DWORD group) {
  SID_IDENTIFIER_AUTHORITY authority = {{0, 0, 0, 0, 0, last_authority}};
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, group, 0, 0, 0, 0, 0, 0, &sid));
  BOOL member = TRUE;
  EXPECT_TRUE(CheckTokenMembership(nullptr, sid, &member));
  FreeSid(sid);
  return member != FALSE;
}

TEST(Elevation, AdministratorsExactlyWhenTheMachineRegistryIsWritable) {
  os::OverrideSetting("registry_hklm_readonly", std::string("0"));
  EXPECT_TRUE(IsMember(5, DOMAIN_ALIAS_RID_ADMINS));
  EXPECT_FALSE(IsMember(5, 0x221));  // Users
  EXPECT_FALSE(IsMember(1, DOMAIN_ALIAS_RID_ADMINS));
  os::OverrideSetting("registry_hklm_readonly", std::string("1"));
  EXPECT_FALSE(IsMember(5, DOMAIN_ALIAS_RID_ADMINS));
  os::OverrideSetting("registry_hklm_readonly", std::nullopt);
}

// Standard input replaced by a pipe for one test.
class PipedInput {
 public:
  PipedInput() {
    saved_ = ::dup(0);
    EXPECT_EQ(::pipe(ends_), 0);
    ::dup2(ends_[0], 0);
    ::close(ends_[0]);
  }
  ~PipedInput() {
    CloseWriter();
    ::dup2(saved_, 0);
    ::close(saved_);
  }
  void Write(const std::string& bytes) { EXPECT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void CloseWriter() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int saved_ = -1;
  int ends_[2] = {-1, -1};
};

TEST(StandardInput, ReadsWhatCameUntilTheEndOrTheBound) {
  PipedInput input;
  ASSERT_TRUE(os::StandardInputIsReadable());
  input.Write("abcdef");
  char buffer[16] = {};
  EXPECT_EQ(os::ReadStandardInput(buffer, 4, 1000), 4u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  // A silent writer that stays open: the rest is what came within the bound.
  EXPECT_EQ(os::ReadStandardInput(buffer, 8, 200), 2u);
  input.CloseWriter();
  EXPECT_EQ(os::ReadStandardInput(buffer, 8, 1000), 0u);
}

}  // namespace
