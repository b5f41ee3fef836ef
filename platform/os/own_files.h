// Files of the per-user runtime folder (locks, blocks, the message registry)
// as the OS layer opens and locks them: only a regular file of this user is
// used, never a link or a file another user planted, and no lock is waited
// for without a bound.
#pragma once

#include <string>

#include "platform/os/win_types.h"

namespace os {

// open(2) of `host_path` with O_CLOEXEC | O_NOFOLLOW added and mode 0600 for
// a new file; the descriptor, or -1 with the last error set. A path that is a
// link, not a regular file, or a file of another user is refused at once with
// ERROR_ACCESS_DENIED and a log line that says so.
int OpenOwnFile(const std::string& host_path, int flags);

// flock(2) `operation` (LOCK_EX or LOCK_SH) on `fd`, waiting at most
// `bound_ms`; false with ERROR_TIMEOUT (logged, naming `what`) when the bound
// is reached.
bool FlockWithin(int fd, int operation, DWORD bound_ms, const std::string& what);

// The bound of the runtime folder's short-held locks: setting
// "lock_wait_ms", 5000 by default.
DWORD LockWaitBoundMs();

}  // namespace os
