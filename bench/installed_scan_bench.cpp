// Times whole scans of the installed programs: 1,000 uninstall entries in a
// temporary prefix (12 of them demo catalogue programs, with their files and
// one Start Menu link), read from the registry store, matched with the local
// catalogue server over HTTPS (33 requests), their main files found and the
// updates counted. Prints the time of each run and the median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "cef/installed/install_ravuzuz.h"
#include "foundation/PvJsonEx.h"
#include "foundation/serverApi.h"
#include "foundation/softWebApi.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/shell_link.h"
#include "platform/os/text.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/prefix.h"

namespace {

constexpr int kEntries = 1000;
constexpr int kRuns = 7;

}  // namespace

int main() {
  testsupport::CatalogueServer server;
  if (!server.running()) {
    std::fprintf(stderr, "the catalogue server did not start\n");
    return 1;
  }
  testsupport::TempPrefix prefix;
  testsupport::TempDir program;
  os::OverrideSetting("program_dir", program.path());
  testsupport::TempDir runtime;
  os::OverrideSetting("runtime_dir", runtime.path());
  CServerApi::Get().SetServices({server.base_url(), os::Utf16ToAnsi(os::WindowsPath(server.ca_file())),
                                 server.public_key_pem(), server.base_url()});

  bench::AddUninstallEntries(kEntries);

  CInstallRavuZuz* scanner = CInstallRavuZuz::GetInstance();
  std::vector<double> seconds;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    scanner->Scan();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::printf("run %d: %.3f s, %d updates\n", run + 1, seconds.back(), scanner->GetUpdateCount());
    bench::PrintRun("scan", seconds.back(), 0, "s");
  }
  // Where the time goes: the registry reads and the catalogue match alone.
  auto start = std::chrono::steady_clock::now();
  InstalledSoftRecordList programs;
  scanner->ReadUninstallKeys(programs);
  double registry = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  start = std::chrono::steady_clock::now();
  std::u16string reply;
  CSoftWebApi::Instance().GetSoftInfo(programs, reply);
  double match = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("of one scan: registry reads %.3f s (%zu programs), catalogue match %.3f s\n", registry, programs.size(),
              match);

  PvJsonEx::Document result;
  result.Parse(scanner->GetScanResult());
  std::sort(seconds.begin(), seconds.end());
  std::printf("scan of %d uninstall entries (%zu matched): median %.3f s, best %.3f s, worst %.3f s over %d runs\n",
              kEntries, result[u"softList"].Size(), seconds[kRuns / 2], seconds.front(), seconds.back(), kRuns);
  return 0;
}
