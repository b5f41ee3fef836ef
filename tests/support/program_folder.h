// A program folder of a test world's own, laid out like the build's
// (build/program): the build's programs and engine runtime linked in, the
// ini copied from its template, the demo residue library copied. What the
// program writes beside itself (the ini, data/, the icon cache, its logs, the
// stand-ins' logs) then stays in the world and goes with it.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// `folder`/stand-ins: the build's stand-in programs, hard-linked where the
// file system allows (copied otherwise), since a stand-in logs in the folder
// its program file was started from and a symbolic link would lead it back
// to the build's folder.
inline void LayOutStandIns(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path into = fs::path(folder) / "stand-ins";
  fs::create_directories(into);
  for (const auto& entry : fs::directory_iterator(OM_PROGRAM_DIR "/stand-ins")) {
    if (entry.path().extension() != ".exe") continue;
    std::error_code ec;
    fs::create_hard_link(entry.path(), into / entry.path().filename(), ec);
    if (ec) fs::copy_file(entry.path(), into / entry.path().filename());
  }
}

inline void LayOutProgramFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(OM_PROGRAM_DIR)) {
    const std::string name = entry.path().filename().string();
    const fs::path to = fs::path(folder) / name;
    if (entry.is_directory()) {
      if (name == "cef") fs::create_directory_symlink(entry.path(), to);
    } else if (entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none) {
      fs::create_symlink(entry.path(), to);
    }
  }
  LayOutStandIns(folder);
  fs::copy_file(OM_SOURCE_DIR "/cef/app/Orlenmark.ini.in", fs::path(folder) / "Orlenmark.ini");
  const fs::path residue = OM_PROGRAM_DIR "/data/trashclean/trashcfg.dat";
  if (fs::exists(residue)) {
    fs::create_directories(fs::path(folder) / "data/trashclean");
    fs::copy_file(residue, fs::path(folder) / "data/trashclean/trashcfg.dat");
  }
}

}  // namespace testsupport
