// The main window's ten tabs: their ids, option boxes and pages.
#pragma once

#include <string>

enum MainTabId : int {
  kTabNone = 0,
  kTabRecommend = 1100,
  kTabGame = 1200,
  kTabOffice = 1300,
  kTabAll = 1400,
  kTabPdfConvert = 1500,
  kTabPpt = 1600,
  kTabUpdate = 1700,
  kTabUninstall = 1800,
  kTabClean = 1900,
  kTabNecessary = 2000,
};

struct MainTab {
  int index;               // position in the left bar, 0 to 9
  MainTabId id;
  const char16_t* option;  // the option box of the left bar
  const char16_t* path;    // page under the catalogue root, or null for a native pane
};

inline constexpr int kMainTabCount = 10;

// The tab at `index` (0 to 9), or null.
const MainTab* MainTabAt(int index);
// The tab with `id`, or null.
const MainTab* MainTabById(MainTabId id);
