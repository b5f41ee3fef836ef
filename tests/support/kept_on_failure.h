// Whether a test of this process has failed: then the folders its tests made
// stay for a look (their names are printed) instead of being removed. Set by
// the listener own_home.cpp installs in every test program; programs without
// it (the benchmarks) never keep anything.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

namespace testsupport {

inline std::atomic<bool> failure_seen{false};

// Removes nothing and names `folder` when a failure has been seen; true then.
inline bool KeptForALook(const std::string& folder) {
  if (!failure_seen.load()) return false;
  std::fprintf(stderr, "kept for a look: %s\n", folder.c_str());
  return true;
}

}  // namespace testsupport
