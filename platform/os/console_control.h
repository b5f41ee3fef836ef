// Console control handlers: what Ctrl+C, a closed terminal and a request to
// end become for the program. SIGINT comes as CTRL_C_EVENT, SIGHUP as
// CTRL_CLOSE_EVENT, SIGTERM as CTRL_SHUTDOWN_EVENT. Handlers run on a thread
// of the layer's own, the one added last first; the first that answers TRUE
// has handled the event and the process goes on (it is expected to end in
// order). When none does, the signal ends the process as it would have
// without handlers (so a second Ctrl+C that a handler declines ends it at
// once).
#pragma once

#include "platform/os/win_types.h"

#define CTRL_C_EVENT 0
#define CTRL_CLOSE_EVENT 2
#define CTRL_SHUTDOWN_EVENT 6

using PHANDLER_ROUTINE = BOOL (*)(DWORD kind);

// Adds (add TRUE) or removes a handler; FALSE for a null handler or one that
// is not there to remove.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
