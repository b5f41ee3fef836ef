#include "cef/app/instance_lock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/os/settings.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(InstanceLock, OneHolderAtATimeAndFreedWithIt) {
  testsupport::TempDir dir;
  os::OverrideSetting("runtime_dir", dir / "run");
  {
    InstanceLock first;
    ASSERT_TRUE(first.TryTake());
    InstanceLock second;
    EXPECT_FALSE(second.TryTake());
    EXPECT_FALSE(second.held());
  }
  InstanceLock later;
  EXPECT_TRUE(later.TryTake());
  os::OverrideSetting("runtime_dir", std::nullopt);
}

}  // namespace
