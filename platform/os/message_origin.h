// Whether the window message being handled came from another process. Only
// plain integers cross processes, so a wParam or lParam that another process
// sent is never a pointer into this one; a window that takes pointers in its
// messages asks here before it uses one.
#pragma once

namespace os {

// Set by the window's host around the handling of one message that another
// process posted or sent (restores the previous mark when it ends).
class OtherProcessMessageScope {
 public:
  OtherProcessMessageScope();
  ~OtherProcessMessageScope();
  OtherProcessMessageScope(const OtherProcessMessageScope&) = delete;
  OtherProcessMessageScope& operator=(const OtherProcessMessageScope&) = delete;

 private:
  bool saved_;
};

// True when the message now being handled on this thread came from another
// process. Taking the mark clears it, so that the messages the handler then
// sends to windows of its own process count as its own.
bool TakeOtherProcessMark();

}  // namespace os
