// The program's standard input, read with a bound.
//
// A Windows GUI program started from a desktop has no standard input, so its
// read never waits there. Here a terminal, or a pipe nobody writes to, would
// hold the start forever: only a pipe, a socket or a file is read, and never
// longer than the caller's bound.
#pragma once

#include <cstddef>

#include "platform/os/win_types.h"

namespace os {

// True when standard input is a pipe, a socket or a regular file.
bool StandardInputIsReadable();
// Reads up to `size` bytes, returning early at the end of the input; the
// whole call takes at most `timeout_ms`. The count read (0 when standard
// input is not readable, at its end, or nothing came in time).
std::size_t ReadStandardInput(void* buffer, std::size_t size, DWORD timeout_ms);

}  // namespace os
