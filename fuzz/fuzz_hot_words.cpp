// The hot-word configuration as the loader reads it: the lists stay within
// what the pop-up shows. Icon fetches it asks for meet a closed port.
#include <cstdlib>

#include "cef/discovery/hot_word_cfg_mgr.h"
#include "cef/downloads/icon_cache.h"
#include "fuzz/fuzz_world.h"
#include "platform/os/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::World& world = fuzzing::World::Get();
  // The icon fetches run on the icon cache's worker, which would write on
  // into the world after its removal at exit: it is stopped first (exit
  // handlers run last-registered first).
  static const bool worker_stopped_at_exit = [] {
    return std::atexit([] { ZuDownloadIconMgr::GetInstance().Stop(); }) == 0;
  }();
  (void)worker_stopped_at_exit;
  CHotWordCfgMgr config("unused", os::WindowsPath(world.program() + "/Orlenmark.ini"));
  config.Load(std::string(fuzzing::Bytes(data, size)));
  if (!config.IsLoaded()) std::abort();
  if (config.HotWords().size() > CHotWordCfgMgr::kHotWordLimit) std::abort();
  if (config.HotSoft().size() > CHotWordCfgMgr::kHotSoftLimit) std::abort();
  return 0;
}
