#include "cef/aria2/engine_session.h"

#include <chrono>
#include <thread>

#include "cef/aria2/engine_port.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/processes.h"
#include "platform/os/settings.h"

namespace aria2 {
namespace {

bool ProcessEnded(HANDLE process) { return !process || WaitForSingleObject(process, 0) != WAIT_TIMEOUT; }

}  // namespace

EngineSession& EngineSession::Get() {
  static auto* session = new EngineSession;  // its watchers may outlive main
  return *session;
}

void EngineSession::SetObserver(EngineObserver* observer) {
  std::lock_guard<std::mutex> hold(state_lock_);
  observer_ = observer;
}

std::optional<ConfirmedEngine> EngineSession::Engine(bool start) {
  std::lock_guard<std::mutex> one_at_a_time(engine_lock_);
  unsigned gone = 0;
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    if (current_ && !ProcessEnded(current_process_)) return current_;
    if (current_) gone = current_->serial;
  }
  if (gone) Ended(gone);

  // An engine started earlier (by this run or an earlier one) that still runs.
  EngineRecord recorded = RecordedEngine();
  if (recorded.process_id != 0 && recorded.port != 0 && FindEngineProcess() == recorded.process_id) {
    if (Confirm(recorded) == Confirmation::kConfirmed) return Adopt(recorded);
    logkit::Warn("download engine: process {} does not hold 127.0.0.1:{}; it gets no call", recorded.process_id,
                 recorded.port);
  }
  if (!start) return std::nullopt;

  int port = ConfiguredPort();
  if (std::optional<DWORD> holder = OtherListener(port, 0)) {
    int unused = UnusedPort();
    logkit::Warn("download engine: port {} is held by process {}; the engine starts on port {} instead", port,
                 *holder, unused);
    if (unused == 0) return std::nullopt;
    port = unused;
  }
  std::optional<EngineRecord> started = StartEngine(port);
  if (!started) return std::nullopt;
  switch (Confirm(*started)) {
    case Confirmation::kConfirmed:
      return Adopt(*started);
    case Confirmation::kNotYet:
      // Left to start: a later call finds it recorded.
      logkit::Error("download engine: process {} does not listen on 127.0.0.1:{} yet", started->process_id, port);
      return std::nullopt;
    case Confirmation::kRefused:
      break;
  }
  // Another process took the port first: this engine is of no use.
  logkit::Error("download engine: process {} did not get 127.0.0.1:{}; it gets no call and is ended",
                started->process_id, port);
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, started->process_id)) {
    TerminateProcess(process, 1);
    CloseHandle(process);
  }
  return std::nullopt;
}

EngineSession::Confirmation EngineSession::Confirm(const EngineRecord& record) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, record.process_id);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(os::SettingNumber("aria2_start_wait_ms", 5000));
  Confirmation outcome = Confirmation::kNotYet;
  for (;;) {
    PortHolder holder = HolderOf127(record.port, record.process_id);
    if (holder == PortHolder::kProcess) {
      // Only now may the secret go there.
      Json::Value reply;
      if (RpcCall({record.port, record.secret}, "aria2.getVersion", Json::Value(Json::arrayValue), "version", reply) &&
          reply.isMember("result")) {
        outcome = Confirmation::kConfirmed;
        break;
      }
    } else if (holder == PortHolder::kOther) {
      outcome = Confirmation::kRefused;
      break;
    }
    if (ProcessEnded(process)) {
      outcome = Confirmation::kRefused;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (process) CloseHandle(process);
  return outcome;
}

std::optional<ConfirmedEngine> EngineSession::Adopt(const EngineRecord& record) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, record.process_id);
  HANDLE watched = OpenProcess(SYNCHRONIZE, FALSE, record.process_id);
  if (!process || !watched) {
    logkit::Error("download engine: process {} cannot be watched; it gets no call", record.process_id);
    if (process) CloseHandle(process);
    if (watched) CloseHandle(watched);
    return std::nullopt;
  }
  ConfirmedEngine engine;
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    if (current_process_) CloseHandle(current_process_);
    engine = {++serials_, record};
    current_ = engine;
    current_process_ = process;
  }
  logkit::Info("download engine: process {} on 127.0.0.1:{} confirmed", record.process_id, record.port);
  std::thread([this, serial = engine.serial, watched] { Watch(serial, watched); }).detach();
  return engine;
}

void EngineSession::Watch(unsigned serial, HANDLE process) {
  const auto poll = static_cast<DWORD>(os::SettingNumber("aria2_status_poll_ms", 2000));
  for (;;) {
    DWORD waited = WaitForSingleObject(process, poll);
    if (waited != WAIT_TIMEOUT) break;
    EngineObserver* observer;
    {
      std::lock_guard<std::mutex> hold(state_lock_);
      if (ended_.count(serial)) break;
      observer = observer_;
    }
    if (observer) observer->OnEngineRunning(serial);
  }
  CloseHandle(process);
  Ended(serial);
}

void EngineSession::Ended(unsigned serial) {
  EngineObserver* observer;
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    if (!ended_.insert(serial).second) return;
    if (current_ && current_->serial == serial) {
      logkit::Warn("download engine: process {} has ended", current_->record.process_id);
      current_.reset();
      if (current_process_) CloseHandle(current_process_);
      current_process_ = nullptr;
    }
    observer = observer_;
  }
  if (observer) observer->OnEngineEnded(serial);
}

bool EngineSession::Call(const std::string& method, const Json::Value& params, const Json::Value& id,
                         Json::Value& reply, unsigned* serial) {
  std::optional<ConfirmedEngine> engine = Engine(false);
  if (!engine) return false;
  if (serial) *serial = engine->serial;
  return RpcCall({engine->record.port, engine->record.secret}, method, params, id, reply);
}

bool Aria2Call(const std::string& method, const Json::Value& params, const Json::Value& id, Json::Value& reply) {
  return EngineSession::Get().Call(method, params, id, reply);
}

}  // namespace aria2
