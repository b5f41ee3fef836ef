// The hot-word configuration as the loader reads it: the lists stay within
// what the pop-up shows. Icon fetches it asks for meet a closed port.
#include <cstdlib>

#include "cef/discovery/hot_word_cfg_mgr.h"
#include "fuzz/fuzz_world.h"
#include "platform/os/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::World& world = fuzzing::World::Get();
  CHotWordCfgMgr config("unused", os::WindowsPath(world.program() + "/Orlenmark.ini"));
  config.Load(std::string(fuzzing::Bytes(data, size)));
  if (!config.IsLoaded()) std::abort();
  if (config.HotWords().size() > CHotWordCfgMgr::kHotWordLimit) std::abort();
  if (config.HotSoft().size() > CHotWordCfgMgr::kHotSoftLimit) std::abort();
  return 0;
}
