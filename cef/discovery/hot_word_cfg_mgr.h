// The hot-word configuration: fetched once per run from the catalogue
// ("/quellora/hotword2023.json") on a thread of its own. It gives the search
// box its placeholder word (rotating across runs through [soft] "sindex" of
// the product ini), and the hot-word pop-up its hot words and hot software.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "cef/downloads/soft_item_record.h"
#include "foundation/simple_thread.h"
#include "platform/os/win_types.h"

class CHotWordCfgMgr : public ISimpleThreatCallback {
 public:
  static constexpr std::size_t kHotWordLimit = 10;
  // The hot programs the pop-up's layout shows (three rows of two tiles);
  // a longer list from the server is cut here, before any icon is fetched
  // or any tile made for it.
  static constexpr std::size_t kHotSoftLimit = 6;

  // The process-wide configuration: the catalogue's file, the program's ini.
  static CHotWordCfgMgr& GetInstance();

  // `url`: UTF-8 address of the file; `ini_path`: the product ini.
  CHotWordCfgMgr(std::string url, std::u16string ini_path);
  ~CHotWordCfgMgr() override;
  CHotWordCfgMgr(const CHotWordCfgMgr&) = delete;
  CHotWordCfgMgr& operator=(const CHotWordCfgMgr&) = delete;

  // Keeps `window` as the one to tell. 0 when the configuration is loaded
  // (also after waiting for a fetch that was running) or once Stop has run;
  // else starts the fetch and answers 1. May block until a running fetch
  // ends or Stop is called, holding no lock meanwhile.
  int Start(HWND window);
  // Ends the manager's work for the run: no later start fetches, a waiting
  // start returns, and a running fetch is waited for up to 5000 ms, then
  // left to end by itself (logged); 1.
  int Stop();

  DWORD Run(void* argument) override;

  // Steps after a fetch: parse the body (UTF-8), pick the placeholder, read
  // both lists, mark loaded, post the placeholder (UM_SET_SEARCH_TEXT, a
  // heap copy the receiver frees, lParam 1).
  void Load(const std::string& body);

  // The lists are written once, before loaded becomes true, and only read
  // afterwards: read them only while IsLoaded.
  bool IsLoaded() const { return loaded_.load(std::memory_order_acquire); }
  const SoftItemRecordList& HotWords() const { return hot_words_; }
  const SoftItemRecordList& HotSoft() const { return hot_soft_; }
  // "word" or "word;digest"; empty when the list gave none.
  const std::u16string& Placeholder() const { return placeholder_; }

 private:
  HWND NotifyWindow() const { return notify_window_.load(); }

  std::string url_;
  std::u16string ini_path_;
  std::atomic<bool> loaded_{false};
  SoftItemRecordList hot_words_;
  SoftItemRecordList hot_soft_;
  std::u16string placeholder_;
  std::atomic<HWND> notify_window_{nullptr};
  std::mutex loader_lock_;  // the loader record and stopping_: UI thread and MiscThread
  bool stopping_ = false;
  HANDLE stop_event_;  // manual-reset, set by Stop: ends a start's wait
  SimpleThread loader_;
};
