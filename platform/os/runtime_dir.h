// The per-user runtime folder: where the sockets of named pipes and windows,
// and the bookkeeping of named shared memory, live.
//
// Setting "runtime_dir"; default $XDG_RUNTIME_DIR/orlenmark, or
// /tmp/orlenmark-<uid> when no XDG runtime folder is set. The folder and its
// sub-folders are made with mode 0700 and must belong to the effective user:
// a folder another user made (a squatter in /tmp) is refused, so nothing is
// ever bound or mapped there.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace os {

// The runtime folder, made when missing; nothing when it cannot be made or is
// not the user's own (the last error says why; the failure is logged).
std::optional<std::string> RuntimeDir();
// A sub-folder of it ("pipe", "shm", "windows"), made when missing.
std::optional<std::string> RuntimeSubdir(std::string_view name);

// The user a peer on a local socket must run as: the effective user, unless a
// test has named another one to see the refusal.
uid_t ExpectedPeerUid();
void SetExpectedPeerUidForTesting(std::optional<uid_t> uid);

// A name as one element of a host path: ASCII letters, digits, '.', '_' and
// '-' are kept (except a leading '.'), every other byte of its UTF-8 form
// becomes %XX.
std::string EscapeNameForHost(std::u16string_view name);

}  // namespace os
