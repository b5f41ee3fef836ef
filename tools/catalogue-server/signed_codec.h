// The server side of the signed API: opening a packed request with the
// private key and packing a reply the program accepts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct SignedRequest {
  std::uint32_t flags = 0;
  std::string query;  // as sent (values still URL-encoded)
  std::map<std::string, std::string> fields;  // decoded values, bytes as sent
  std::string nonce;
};

// Opens the "v_" value of a request (already URL-decoded): Base64, flags (no
// unknown bits), the RSA block (opened with the private key) or the plain
// CRC, unscrambling, the CRC, and the nonce (decimal digits). On failure
// `error` says why.
bool DecodeSignedRequest(std::string_view packed, const std::string& private_key_pem, SignedRequest& request,
                         std::string& error);

// The Base64 text of a reply packed with `flags`: the JSON text followed by
// the request's nonce object; with the RSA flag the CRC is signed with the
// private key.
bool EncodeSignedReply(std::uint32_t flags, std::string_view json, std::string_view nonce,
                       const std::string& private_key_pem, std::string& packed);

// Percent-decoding of one query value ('+' is a blank).
std::string UrlDecode(std::string_view text);
