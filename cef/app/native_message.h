// The one framed message a start may get on standard input, and its reply.
// A frame is a 4-byte little-endian length followed by that many bytes.
#pragma once

#include <string>
#include <string_view>

// Each byte of the message becomes one UTF-16 unit of the same value. Empty
// when standard input is no pipe or file, when the length does not arrive,
// or when it is over the setting "native_message_max_bytes" (1 MiB). The
// whole read is bounded by the setting "native_message_wait_ms".
std::u16string ReadNativeMessage();
// The frame, a line end, and a flush of standard output.
void WriteNativeReply(std::string_view bytes);
