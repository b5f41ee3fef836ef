// The start request offered to whatever serves "\\.\pipe\OrlenmarkPipe".
#pragma once

#include <string>

// Writes the command line's UTF-16 units (an empty one as a single zero
// unit), reads a reply of at most 3 bytes within the setting
// "pipe_reply_wait_ms" and echoes it to standard output after "Received: ".
// True when the reply was exactly "OK": this start is then done. An absent
// pipe or any failure gives false and the start goes on.
bool OfferToStartPipe(const std::u16string& command_line);
