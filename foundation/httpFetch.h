#pragma once

#include <string>
#include <string_view>

// One GET of the signed API on its own libcurl handle: `path_or_url` alone
// when it holds "https://" or "http://", else `base_url` followed by it.
// Redirects are not followed; peer and host name are verified, against
// `ca_file` (a host path) when it is not empty. True only for HTTP 200, with
// the body in `reply`.
bool HttpFetch(std::string_view base_url, std::string_view path_or_url, const std::string& ca_file,
               std::string& reply);
