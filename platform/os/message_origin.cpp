#include "platform/os/message_origin.h"

namespace os {

namespace {

thread_local bool g_from_other_process = false;

}  // namespace

OtherProcessMessageScope::OtherProcessMessageScope() : saved_(g_from_other_process) { g_from_other_process = true; }

OtherProcessMessageScope::~OtherProcessMessageScope() { g_from_other_process = saved_; }

bool TakeOtherProcessMark() {
  bool marked = g_from_other_process;
  g_from_other_process = false;
  return marked;
}

}  // namespace os
