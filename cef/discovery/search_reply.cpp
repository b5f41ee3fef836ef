#include "cef/discovery/search_reply.h"

#include "cef/discovery/soft_json.h"
#include "foundation/PvJsonEx.h"
#include "platform/log/log.h"

namespace discovery {

SearchReply ReadSearchReply(const std::u16string& text) {
  SearchReply reply;
  PvJsonEx::Document document;
  if (!document.Parse(text)) logkit::Warn("search: the reply does not parse (error {})", document.error().code);
  PvJsonEx::Handle root = Root(document);
  reply.keyword = TextMember(root, u"keyword");
  reply.total = IntMember(root, u"totalCount");
  reply.has_softwares = HasMember(root, u"softwares");
  if (!reply.has_softwares) return reply;
  for (const PvJsonEx::Handle& entry : Entries(root, u"softwares")) {
    if (reply.matches.size() == kMaxSearchMatches) break;
    SoftItemRecord match;
    match.name = TextMember(entry, u"softname");
    match.file_name = TextMember(entry, u"filename");
    match.download_url = TextMember(entry, u"downurl");
    match.logo_url = TextMember(entry, u"filelogo");
    match.softid = IntMember(entry, u"softid");
    if (match.name.empty() || match.download_url.empty() || match.file_name.empty()) continue;
    reply.matches.push_back(std::move(match));
  }
  return reply;
}

}  // namespace discovery
