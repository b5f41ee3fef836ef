// The engine this program talks to, and only that one.
//
// The secret goes to an engine only once the system's TCP table shows that
// the process this program started (in this run or an earlier one, as the
// runtime folder records it) holds the listening socket a call to
// 127.0.0.1:<port> reaches. When another process listens on the configured
// port, the engine is started on an unused port instead, and the record
// says which. Each engine talked to gets a serial number of this run; its
// end is noticed (its process handle, else at the next call) and told to the
// observer once.
#pragma once

#include <json/json.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "cef/aria2/engine_process.h"
#include "cef/aria2/engine_rpc.h"
#include "platform/os/win_types.h"

namespace aria2 {

class EngineObserver {
 public:
  virtual ~EngineObserver() = default;
  // The engine of `serial` has ended.
  virtual void OnEngineEnded(unsigned serial) = 0;
  // The engine of `serial` still runs; called every "aria2_status_poll_ms"
  // (2000 by default), on a thread of the session's.
  virtual void OnEngineRunning(unsigned serial) = 0;
};

struct ConfirmedEngine {
  unsigned serial = 0;
  EngineRecord record;
};

class EngineSession {
 public:
  static EngineSession& Get();
  void SetObserver(EngineObserver* observer);

  // The confirmed engine: the current one while it runs, else the recorded
  // one once it is confirmed, else (with `start`) a new one; an engine is
  // waited for at most "aria2_start_wait_ms". Nothing when there is none to
  // talk to. One caller at a time: links added together start one engine.
  std::optional<ConfirmedEngine> Engine(bool start);

  // One call to the confirmed engine (none is started). `serial`, when
  // given, gets the serial of the engine that answered.
  bool Call(const std::string& method, const Json::Value& params, const Json::Value& id, Json::Value& reply,
            unsigned* serial = nullptr);

 private:
  EngineSession() = default;
  enum class Confirmation {
    kConfirmed,  // the record's process holds the port and answered
    kNotYet,     // it does not listen there yet
    kRefused,    // another process holds the port, or the engine ended
  };
  // Waits (at most "aria2_start_wait_ms") until the record's process holds
  // the port and answers.
  Confirmation Confirm(const EngineRecord& record);
  std::optional<ConfirmedEngine> Adopt(const EngineRecord& record);
  void Watch(unsigned serial, HANDLE process);
  void Ended(unsigned serial);

  std::mutex engine_lock_;  // one Engine() at a time
  std::mutex state_lock_;   // the fields below
  std::optional<ConfirmedEngine> current_;
  HANDLE current_process_ = nullptr;
  unsigned serials_ = 0;
  std::set<unsigned> ended_;
  EngineObserver* observer_ = nullptr;
};

// EngineSession::Get().Call.
bool Aria2Call(const std::string& method, const Json::Value& params, const Json::Value& id, Json::Value& reply);

}  // namespace aria2
