#include "foundation/networkProbe.h"

#include "foundation/serverApi.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/windowPost.h"
#include "platform/os/handles.h"
#include "platform/os/icmp.h"
#include "platform/os/settings.h"

namespace {

class NetworkProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowMessagePoster([this](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
      posted_.push_back({window, message, wparam, lparam});
      return TRUE;
    });
  }
  void TearDown() override {
    SetWindowMessagePoster(nullptr);
    os::OverrideSetting("network_probe_address", std::nullopt);
    os::OverrideSetting("icmp_sockets", std::nullopt);
  }
  struct Posted {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };
  std::vector<Posted> posted_;
  HWND window_ = reinterpret_cast<HWND>(0x77);
};

TEST_F(NetworkProbeTest, AnsweredEchoIsGoodAndAnUnansweredOneWeak) {
  HANDLE probe = IcmpCreateFile();
  if (probe == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no ICMP socket opens here";
  IcmpCloseHandle(probe);
  os::OverrideSetting("network_probe_address", "127.0.0.1");
  EXPECT_EQ(NetworkQualityRound(window_), 0);
  // An echo that cannot go out counts as failed.
  os::OverrideSetting("network_probe_address", "not an address");
  EXPECT_EQ(NetworkQualityRound(window_), 1);
  EXPECT_EQ(NetworkQualityRound(nullptr), 1);  // no window: nothing posted
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[0].message, UM_NETWORK_QUALITY);
  EXPECT_EQ(posted_[0].window, window_);
  EXPECT_EQ(posted_[0].wparam, 0u);
  EXPECT_EQ(posted_[1].wparam, 1u);
  EXPECT_EQ(posted_[1].lparam, 0);
}

TEST_F(NetworkProbeTest, WithoutIcmpTheProbeEndsAndPostsNothing) {
  os::OverrideSetting("icmp_sockets", "none");
  EXPECT_EQ(NetworkQualityThread(window_), -1);
  EXPECT_TRUE(posted_.empty());
}

}  // namespace
