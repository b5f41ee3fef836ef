// A catalogue search reply as the search worker reads it: never more matches
// than the drop-down shows, and each of them complete.
#include <cstdlib>

#include "cef/discovery/search_reply.h"
#include "fuzz/fuzz_world.h"
#include "platform/os/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::World::Get();
  discovery::SearchReply reply = discovery::ReadSearchReply(os::Utf8ToUtf16(fuzzing::Bytes(data, size)));
  if (reply.matches.size() > discovery::kMaxSearchMatches) std::abort();
  for (const SoftItemRecord& match : reply.matches)
    if (match.name.empty() || match.download_url.empty() || match.file_name.empty()) std::abort();
  return 0;
}
