// OutputDebugString: the debugger's channel. Nothing relies on it; setting
// "debug_output": empty (the default) drops the text, "stderr" writes it to
// the error stream, anything else names a host file it is appended to. It
// never goes to the log.
#pragma once

#include "platform/os/win_types.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
