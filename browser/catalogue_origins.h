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
// (about:blank, about:srcdoc, data:, a malformed text). For the setting's
// entries; a page's sender is already an origin.
std::string OriginOf(const std::string& url);
// Whether `origin`, a document's serialized security origin, is one of
// `origins`. Origins are compared as they stand, never decoded or parsed.
bool IsOriginIn(const std::string& origin, const std::vector<std::string>& origins);
bool IsCatalogueOrigin(const std::string& origin);

}  // namespace browser
