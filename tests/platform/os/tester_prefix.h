// A temporary prefix for user "tester" with a fresh Windows environment.
#pragma once

#include <gtest/gtest.h>

#include "platform/os/environment.h"
#include "platform/os/settings.h"
#include "tests/support/prefix.h"

class TesterPrefixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::OverrideSetting("user_name", "tester");
    os::ResetWindowsEnvironment();
  }
  void TearDown() override {
    os::OverrideSetting("user_name", std::nullopt);
    os::ResetWindowsEnvironment();
  }
  testsupport::TempPrefix prefix_;
};
