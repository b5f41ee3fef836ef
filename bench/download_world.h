// The world of the download benchmarks: a temporary prefix and program
// folder, the local catalogue server serving a site with "big.zip", the
// server API pointed at it, and the download folder on the host.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_world.h"
#include "cef/downloads/download_folder.h"
#include "foundation/settingsFile.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "tests/foundation/server_fixture.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/temp_dir.h"

namespace bench {

class DownloadWorld {
 public:
  explicit DownloadWorld(long size_mb) {
    MakeSite(dir_ / "site", size_mb);
    std::filesystem::create_directories(dir_ / "prefix");
    std::filesystem::create_directories(dir_ / "run");
    os::OverrideSetting("prefix", dir_ / "prefix");
    os::OverrideSetting("program_dir", dir_.path());
    os::OverrideSetting("runtime_dir", dir_ / "run");
    SettingsFile::SetPath(u"C:\\bench\\settingdata.ini");
    server_ = std::make_unique<testsupport::CatalogueServer>(
        std::vector<std::string>{"--demo", dir_ / "site", "--no-ini"});
    if (!server_->running()) return;
    testsupport::PointServerApiAt(*server_);
    std::u16string folder;
    GetDownloadFolder(folder);
    download_folder_ = os::HostPath(folder).value_or(dir_.path());
  }

  bool ready() const { return server_->running(); }
  const testsupport::CatalogueServer& server() const { return *server_; }
  std::string big_file_url() const { return server_->base_url() + "/big.zip"; }
  const std::string& download_folder() const { return download_folder_; }
  std::string path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::CatalogueServer> server_;
  std::string download_folder_;
};

}  // namespace bench
