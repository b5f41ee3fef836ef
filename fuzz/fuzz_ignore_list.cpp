// The update ignore list file as the start reads it: the load ends, a file it
// cannot read is moved aside, and the list saved at exit loads back the same.
#include <cstdlib>

#include "cef/installed/ignore_update_config.h"
#include "fuzz/fuzz_world.h"

namespace {

std::vector<IgnoreEntry> LoadedList() {
  CIgnoreUpdateConfig* list = CIgnoreUpdateConfig::GetInstance();
  list->ResetForTesting();
  list->FilePath();
  list->Load();
  return list->Entries();
}

bool Same(const std::vector<IgnoreEntry>& a, const std::vector<IgnoreEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].softid != b[i].softid || a[i].version != b[i].version || a[i].allver != b[i].allver) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::World& world = fuzzing::World::Get();
  const std::string folder = world.program() + "/data/ravuzuz";
  fuzzing::World::Clear(folder);
  fuzzing::World::Write(folder + "/userignorelist.dat", fuzzing::Bytes(data, size));
  const std::vector<IgnoreEntry> first = LoadedList();
  CIgnoreUpdateConfig::GetInstance()->Save();
  if (!Same(LoadedList(), first)) std::abort();
  CIgnoreUpdateConfig::GetInstance()->ResetForTesting();
  return 0;
}
