// What travels on a window's socket: one request message, then (except for
// posts, whose sender does not wait) one reply message. Both ends are
// processes of one user on one machine, so the structures go as they are.
#pragma once

#include <cstdint>
#include <string>

namespace os::wire {

constexpr std::uint32_t kMagic = 0x4F4D5701;  // changes with the layout

enum class Kind : std::uint32_t {
  kDescribe = 1,  // class, caption, visibility
  kPost,
  kSend,
  kGetLong,
  kSetLong,
  kShow,
  kForeground,
  kSetPos,
};

// A window named across processes: a special value (HWND_TOP and the like)
// or a window identified by its process and serial.
struct WindowRef {
  std::uint32_t is_window = 0;
  std::uint32_t pid = 0;
  std::uint64_t nonce = 0;
  std::uint64_t serial = 0;
  std::int64_t special = 0;
};

struct Request {
  std::uint32_t magic = kMagic;
  Kind kind = Kind::kDescribe;
  std::uint32_t message = 0;
  std::int32_t number = 0;  // the index of Get/SetLong, the command of Show, the flags of SetPos
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;  // also the value of SetLong
  std::int32_t x = 0, y = 0, cx = 0, cy = 0;
  WindowRef insert_after;
};

struct Reply {
  std::uint32_t magic = kMagic;
  std::uint32_t error = 0;  // a Windows error code; 0 when the call was made
  std::int64_t result = 0;
  // kDescribe only: the texts follow the structure as UTF-16 code units.
  std::uint32_t visible = 0;
  std::uint32_t class_units = 0;
  std::uint32_t caption_units = 0;
};

}  // namespace os::wire
