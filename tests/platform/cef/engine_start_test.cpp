// Engine start-up refusals: a program folder whose "cef" lacks the module.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cef/cef_app.h"
#include "platform/cef/cef_cookie.h"
#include "platform/os/settings.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(EngineStart, FailsWithoutTheModuleInTheRuntimeFolder) {
  testsupport::TempDir program;
  std::filesystem::create_directory(program / "cef");
  os::OverrideSetting("program_dir", program.path());
  CefSettings settings;
  settings.no_sandbox = 1;
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  EXPECT_FALSE(CefCookieManager::GetGlobalManager(nullptr)) << "nothing runs after a failed start";
  CefShutdown();  // a no-op after a failed start
  os::OverrideSetting("program_dir", std::nullopt);
}

}  // namespace
