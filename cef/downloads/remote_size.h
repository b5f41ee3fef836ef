// The size probe of a download: a HEAD request and its length header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The length of the final response of the chain (after redirects): the last
// "Content-Length" (any letter case, blanks trimmed, not "0") of the header
// block that the last status line opens. False when that block has none.
bool FindContentLength(std::string_view headers, std::string& value);

// HEAD `url` and read the length as a 64-bit number; false (logged) when the
// request fails, the reply is empty or has no usable length.
bool GetRemoteFileSize(const std::string& url, std::uint64_t& size);
