/*
 * Rounds of the network probe run against an address set by the test, and a recording window
 * collects what they post. A round returns 0 for an answered echo and 1 for a failed one, and
 * posts the same value as wparam.
 */
#include "foundation/networkProbe.h"

#include "foundation/serverApi.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/workerMessages.h"
#include "tests/foundation/recording_window.h"
#include "platform/os/handles.h"
#include "platform/os/icmp.h"
#include "platform/os/settings.h"

namespace {

class NetworkProbeTest : public ::testing::Test {
 protected:
  // Both overrides are dropped after each test, so a later one does not inherit the address or the
  // disabled sockets.
  void TearDown() override {
    os::OverrideSetting("network_probe_address", std::nullopt);
    os::OverrideSetting("icmp_sockets", std::nullopt);
  }
  testsupport::RecordingWindow window_;
};

TEST_F(NetworkProbeTest, AnsweredEchoIsGoodAndAnUnansweredOneWeak) {
  // Whether an ICMP socket may be opened depends on the machine, so the test finds out first and
  // skips if not.
  HANDLE probe = IcmpCreateFile();
  if (probe == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no ICMP socket opens here";
  IcmpCloseHandle(probe);
  os::OverrideSetting("network_probe_address", "127.0.0.1");
  EXPECT_EQ(NetworkQualityRound(window_.hwnd()), 0);
  // An echo that cannot go out counts as failed.
  os::OverrideSetting("network_probe_address", "not an address");
  EXPECT_EQ(NetworkQualityRound(window_.hwnd()), 1);
  EXPECT_EQ(NetworkQualityRound(nullptr), 1);  // no window: nothing posted
  std::vector<testsupport::PostedMessage> posted = window_.Take();
  // Three rounds ran, but the one without a window left no message.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, UM_NETWORK_QUALITY);
  EXPECT_EQ(posted[0].wparam, 0u);
  EXPECT_EQ(posted[1].wparam, 1u);
  EXPECT_EQ(posted[1].lparam, 0);
}

TEST_F(NetworkProbeTest, WithoutIcmpTheProbeEndsAndPostsNothing) {
  os::OverrideSetting("icmp_sockets", "none");
  EXPECT_EQ(NetworkQualityThread(window_.hwnd()), -1);
  EXPECT_TRUE(window_.Take().empty());
}

}  // namespace
