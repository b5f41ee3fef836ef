#include "browser/ui_tasks.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/main_loop.h"

namespace {

// Without the kit's UI thread (engine start-up, tests of the host alone) the
// posts go to the engine's main loop: queued, never run inside the post, in
// their order; a delayed one after those posted without a delay.
TEST(UiTasks, BeforeTheKitsUiThreadPostsQueueOnTheMainLoopInOrder) {
  std::vector<int> ran;
  browser::PostDelayedUiTask([&] { ran.push_back(3); }, 30);
  browser::PostUiTask([&] { ran.push_back(1); });
  browser::PostUiTask([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty()) << "a post ran inside the call";
  ASSERT_TRUE(testsupport::RunLoopUntil([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
