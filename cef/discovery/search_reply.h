// A catalogue search reply as the drop-down uses it. The search worker reads
// it from the reply text on its own thread, so the window never parses a
// reply (which may be up to the services' bound of 16 MB) on the UI thread.
#pragma once

#include <cstddef>
#include <string>

#include "cef/downloads/soft_item_record.h"

namespace discovery {

// The drop-down shows six matches, as many as the search asks for; a reply
// with more is cut while it is read, before any row is made or icon fetched.
inline constexpr std::size_t kMaxSearchMatches = 6;

struct SearchReply {
  std::u16string keyword;  // "keyword"; empty when missing or unparsable
  int total = 0;           // "totalCount", its low 32 bits
  bool has_softwares = false;  // a "softwares" member was there
  // The first complete entries (name, download URL and file name present),
  // in reply order, at most kMaxSearchMatches.
  SoftItemRecordList matches;
};

// Reads `text` (a parse failure is logged and reads as an empty reply).
SearchReply ReadSearchReply(const std::u16string& text);

}  // namespace discovery
