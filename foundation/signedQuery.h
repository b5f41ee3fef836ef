// Packing a signed API request and unpacking its reply (see signedPacket.h for
// the byte layout). Pure functions: the key is passed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kSignedPathMax = 1023;
constexpr std::size_t kSignedQueryMax = 2047;
constexpr std::size_t kSignedRequestCapacity = 5124;

// Builds "<path>?v_=<escaped Base64 of the packed query>" where the packed
// query is the caller's query (after the first '?'), then "&nonce=<nonce>"
// ("nonce=<nonce>" alone without a query). False when the path is empty or
// longer than kSignedPathMax, the query longer than kSignedQueryMax, the RSA
// step fails or the request would not fit kSignedRequestCapacity with the base
// URL.
bool EncodeSignedQuery(std::string_view base_url, std::uint32_t flags, std::string_view nonce,
                       std::string_view path_query, std::string_view key_pem, std::string& request);

// True when the raw reply is a JSON object whose own top-level "status" is
// "FAILED": the server's unpacked refusal, passed to the caller as it is.
bool IsUnpackedFailedReply(std::string_view raw);

// Unpacks a reply: Base64, flags, CRC (plain or in the RSA block opened with
// the public key), unscrambling, and the closing nonce object, which must be
// exactly that of `nonce`. The reply must carry at least the check its
// request asked for (`request_flags`): an RSA-signed request accepts only an
// RSA-signed reply, a request with a plain CRC a plain or RSA CRC, so nobody
// can answer a signed request with a packet that has no check at all.
// `text` gets the reply without the nonce object. False, with `text`
// untouched, when any check fails.
bool DecodeSignedReply(std::uint32_t request_flags, std::string_view nonce, std::string_view raw,
                       std::string_view key_pem, std::string& text);
