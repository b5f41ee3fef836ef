// The download list file as the start reads it: whatever the file holds, the
// load ends, a file it cannot read is moved aside (never left to be
// overwritten), and what the save writes the next load reads back whole.
#include <cstdlib>
#include <filesystem>

#include "cef/downloads/download_task_mgr.h"
#include "foundation/settingsFile.h"
#include "fuzz/fuzz_world.h"

namespace {

constexpr const char16_t* kListFile = u"C:\\P\\data\\ravuzuz\\downloadlist.dat";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::World& world = fuzzing::World::Get();
  SettingsFile::SetPath(u"C:\\P\\data\\settingdata.ini");
  const std::string folder = world.program() + "/data/ravuzuz";
  fuzzing::World::Clear(folder);
  fuzzing::World::Write(folder + "/downloadlist.dat", fuzzing::Bytes(data, size));
  std::vector<SoftItemRecord> loaded;
  {
    CDownLoadTaskMgr manager(kListFile);
    manager.LoadTaskList();
    loaded = manager.CopyFinishedList();
    // Kept or moved aside: never gone before the save.
    bool kept = std::filesystem::exists(folder + "/downloadlist.dat");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      kept = kept || entry.path().filename().string().rfind("downloadlist.dat.unreadable-", 0) == 0;
    if (!kept) std::abort();
    manager.SaveTaskList();
  }
  CDownLoadTaskMgr again(kListFile);
  again.LoadTaskList();
  const auto reloaded = again.CopyFinishedList();
  if (reloaded.size() != loaded.size()) std::abort();
  for (std::size_t i = 0; i < loaded.size(); ++i)
    if (reloaded[i].softid != loaded[i].softid || reloaded[i].file_name != loaded[i].file_name ||
        reloaded[i].name != loaded[i].name)
      std::abort();
  return 0;
}
