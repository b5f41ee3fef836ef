// Starting and finding the download engine.
//
// The engine is "lbrDownLoad.exe" in the program folder (a launcher that runs
// aria2 under that name). Each start gets a new random RPC secret. The secret
// and the engine's process id are kept in "aria2-engine.conf" in this user's
// runtime folder, readable by the user alone; the engine reads its secret
// from the same file (its configuration file), so the secret never appears
// on a command line, and a later run of the program can talk to an engine
// that is still running.
#pragma once

#include <string>

#include "platform/os/win_types.h"

namespace aria2 {

struct EngineRecord {
  std::string secret;  // empty when no engine was recorded
  DWORD process_id = 0;
};

// The runtime folder's record; empty when there is none or it cannot be read.
EngineRecord RecordedEngine();

// The command line an engine is started with (the secret is not in it).
std::u16string EngineCommandLine(const std::string& config_host_path);

// Writes a new secret and starts the engine without a window, with standard
// handles of its own (not the program's) and its completion hook pointing at
// the program file. True when the process was created; the engine may not
// answer yet (WaitForEngine). The engine is never stopped by the program.
bool StartEngine();

// The process id of the recorded engine while it runs, else 0.
DWORD FindEngineProcess();

// Waits until the engine answers a call with the recorded secret: at most
// the setting "aria2_start_wait_ms" (5000 by default). True when it did.
bool WaitForEngine();

}  // namespace aria2
