// The folders every test process has of its own (own_home.cpp, linked into
// every test program): its home and XDG folders, and folders for what lives
// as long as the process, made before main and removed at exit.
#pragma once

#include <string>

namespace testsupport {

// The folder `name` inside the process's own folder, made on first use. For
// what a process-wide object keeps for its whole life (the icon cache of a
// never-destroyed singleton fixes its program folder at its first use), so
// that no two test processes share it; what a single test makes belongs in a
// TempDir of that test.
std::string ProcessFolder(const std::string& name);

}  // namespace testsupport
