// The server's clock in the forms its records and replies use.
#pragma once

#include <string>

// The current UTC time formatted with strftime's `format`.
std::string UtcNow(const char* format);
// "2026-12-16T06:49:01Z": the time stamp of every record.
inline std::string RecordTime() { return UtcNow("%Y-%m-%dT%H:%M:%SZ"); }
