// Starting and finding the download engine.
//
// The engine is "lbrDownLoad.exe" in the program folder (a launcher that runs
// aria2 under that name). Each start gets a new random RPC secret. The secret,
// the port the engine listens on and its process id are kept in
// "aria2-engine.conf" in this user's runtime folder, readable by the user
// alone; the engine reads its secret from the same file (its configuration
// file), so the secret never appears on a command line, and a later call or
// a later run of the program finds the engine that still runs.
#pragma once

#include <optional>
#include <string>

#include "platform/os/win_types.h"

namespace aria2 {

struct EngineRecord {
  std::string secret;  // empty when no engine was recorded
  DWORD process_id = 0;
  int port = 0;
};

// The runtime folder's record; empty when there is none or it cannot be read.
EngineRecord RecordedEngine();

// The port set for the engine: setting "aria2_rpc_port", 56801 by default.
int ConfiguredPort();

// The command line an engine listening on `port` is started with (the secret
// is not in it).
std::u16string EngineCommandLine(const std::string& config_host_path, int port);

// Records a new secret and starts the engine on `port` of the loopback
// interface without a window, with standard handles of its own (not the
// program's) and its completion hook pointing at the program file. The
// record of the started engine, or nothing when it could not be started;
// the engine may not listen yet. The program stops an engine only when it
// never came to hold its port (engine_session.h).
std::optional<EngineRecord> StartEngine(int port);

// The process id of the recorded engine while it runs, else 0.
DWORD FindEngineProcess();

}  // namespace aria2
