// For test programs whose never-destroyed singletons keep files in the
// program folder (the icon cache): from before the first test on, the program
// folder is one of the test process's own, so that test processes running
// beside each other neither see nor delete each other's files. Declare it once
// in the program's fixture header:
//   inline testing::Environment* const kOwnProgramFolder =
//       testing::AddGlobalTestEnvironment(new testsupport::OwnProgramFolder);
#pragma once

#include <gtest/gtest.h>

#include "platform/os/settings.h"
#include "tests/support/own_home.h"

namespace testsupport {

class OwnProgramFolder : public testing::Environment {
 public:
  void SetUp() override { os::OverrideSetting("program_dir", ProcessFolder("program")); }
};

}  // namespace testsupport
