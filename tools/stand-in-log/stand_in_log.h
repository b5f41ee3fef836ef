// What the stand-ins of the sibling programs and of the prefix's Windows
// programs record: how they were started.
//
// Each start appends one line to "<name>.log" in the folder named by the
// setting "stand_in_log_dir" (default: the stand-in's own folder, so the
// program folder for the siblings). The line holds TAB-separated fields, each
// with '\' , TAB and line feed escaped as "\\", "\t" and "\n":
//   cmdline=<the raw Windows command line>  show=<n>  flags=<n>  <argv[0]>  <argv[1]> …
#pragma once

#include <string>
#include <vector>

namespace standin {

// The line for one start (without the line feed).
std::string StartLine(const std::vector<std::string>& argv);
// Appends the line of this start, with any further fields ("name=value"), to
// the stand-in's log. False when it cannot.
bool RecordStart(const std::string& name, int argc, char** argv, const std::vector<std::string>& extra = {});
// The log file of a stand-in.
std::string LogPath(const std::string& name);

}  // namespace standin
