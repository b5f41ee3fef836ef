// The catalogue's update exemption list: soft ids for which no update is ever
// offered, fetched once per run from the catalogue site ("/quellora/sjhl.json")
// and kept in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string_view>

class CAvoidUpdateConfigMgr {
 public:
  static CAvoidUpdateConfigMgr* GetInstance();
  virtual ~CAvoidUpdateConfigMgr() = default;

  // Fetches the list unless it is loaded already; true when it is loaded.
  // A failed request or a body that does not parse leaves it not loaded, so
  // the next call tries again. One fetch at a time; a call during a fetch
  // waits for it.
  bool Load();
  // Load on a thread of its own, so that nobody waits for the network.
  void LoadInBackground();
  // Takes the ids of a "sjhl.json" body (ANSI code page); false when it
  // does not parse.
  bool ParseIds(std::string_view body);

  bool IsExempt(std::int32_t softid);
  bool loaded() const { return loaded_.load(); }
  // Back to the state at creation (tests).
  void ResetForTesting();

  // The request's bounds in seconds: short, since the list is a nicety.
  static constexpr long kConnectTimeoutSeconds = 3;
  static constexpr long kTotalTimeoutSeconds = 5;

 private:
  CAvoidUpdateConfigMgr() = default;
  std::mutex fetch_lock_;
  std::mutex ids_lock_;
  std::set<std::int32_t> ids_;
  std::atomic<bool> loaded_{false};
};
