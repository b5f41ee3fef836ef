// The demo catalogue's programs (demo/catalogue/softwares.json), as the JSON
// services answer about them.
#pragma once

#include <json/json.h>

#include <string>
#include <string_view>

namespace httplib {
struct Request;
}

// The "softwares" array of the demo folder's catalogue; an empty array
// (logged) when the file is missing or malformed.
Json::Value LoadDemoSoftwares(const std::string& demo_dir);

// "https://<the request's Host>" followed by `path`, so that the links in a
// reply reach this server on whatever port it listens. A text that is no
// site path (not starting with '/') is returned as it is.
std::string SiteAddress(const httplib::Request& request, const std::string& path);

// Ordinal comparisons ignoring letter case, on UTF-8 texts.
bool SameTextNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view part);
