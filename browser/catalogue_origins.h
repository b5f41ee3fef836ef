// The origins whose pages may call the program's natives: the catalogue's.
// Setting "catalogue_origins": a comma-separated list of origins
// ("https://host[:port]"); the default is the local catalogue server.
#pragma once

#include <string>
#include <vector>

namespace browser {

std::vector<std::string> CatalogueOrigins();
// The origin of a URL in the form the list uses ("scheme://host[:port]", the
// port only when it is not the scheme's default); empty when the URL has none
// (about:blank, about:srcdoc, data:, a malformed text).
std::string OriginOf(const std::string& url);
// Whether a URL's origin is one of `origins` (URLs a page names).
bool IsOriginIn(const std::string& url, const std::vector<std::string>& origins);
bool IsCatalogueOrigin(const std::string& url);
// Whether `origin`, a document's serialized security origin (the sender of a
// page call), is one of `origins`. Compared as it stands: an origin is never
// decoded or parsed, so no URL text can fail or pass by its escapes.
bool IsListedOrigin(const std::string& origin, const std::vector<std::string>& origins);
bool IsCatalogueSender(const std::string& origin);

}  // namespace browser
