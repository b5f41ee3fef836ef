// A GetSoftInfo reply as the scan merges it: the main-file finder fills each
// entry's "filePath" from its registry texts and shortcuts (in an empty
// prefix) and writes the reply back; the report it sends meets a closed port.
#include "cef/installed/install_ravuzuz.h"
#include "fuzz/fuzz_world.h"
#include "platform/os/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::World::Get();
  std::u16string reply = os::Utf8ToUtf16(fuzzing::Bytes(data, size));
  CInstallRavuZuz::GetInstance()->FindMainFiles(reply);
  return 0;
}
