// A data file the program cannot read (it does not load, does not parse, or
// holds the wrong kind of JSON) is kept for whoever wants to mend it, never
// overwritten by the program's next save: it is renamed beside itself as
// "<name>.unreadable-<UTC time>" and the program goes on without it.
#pragma once

#include <string>
#include <string_view>

// Renames `windows_path` to "<path>.unreadable-YYYYMMDDTHHMMSSZ" (a "-2",
// "-3", ... after it when that name is taken) and logs the new name with
// `what` (the file's role, e.g. "download list") and `why`. Returns the new
// path; empty when the file could not be renamed (logged as an error: the
// folder then refuses the atomic save's sibling file as well).
std::u16string SetAsideUnreadableFile(std::u16string_view windows_path, std::string_view what, std::string_view why);
