// A torrent of one file, without trackers. With a web seed (its "url-list")
// the download engine fetches the pieces from that address and checks each
// one against the torrent's SHA-1 hashes, with no peer at all. Private, so
// the engine looks for no peers elsewhere either.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <string>

namespace testsupport {

inline std::string Bencoded(const std::string& text) { return std::to_string(text.size()) + ":" + text; }
inline std::string Bencoded(long long number) { return "i" + std::to_string(number) + "e"; }

// A dictionary of already encoded values; bencoding wants its keys sorted,
// which the map keeps them.
inline std::string BencodedDictionary(const std::map<std::string, std::string>& encoded_values) {
  std::string out = "d";
  for (const auto& [key, value] : encoded_values) out += Bencoded(key) + value;
  return out + "e";
}

inline std::string Sha1(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

// `name`: the file the engine writes; `web_seed`: the address of its bytes
// (none when empty); `piece_length` a power of two of at least 16 KiB.
inline std::string OneFileTorrent(const std::string& name, const std::string& bytes, const std::string& web_seed = {},
                                  std::size_t piece_length = 16 * 1024) {
  std::string pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece_length)
    pieces += Sha1(bytes.substr(at, std::min(piece_length, bytes.size() - at)));
  std::string info = BencodedDictionary({{"length", Bencoded(static_cast<long long>(bytes.size()))},
                                         {"name", Bencoded(name)},
                                         {"piece length", Bencoded(static_cast<long long>(piece_length))},
                                         {"pieces", Bencoded(pieces)},
                                         {"private", Bencoded(1)}});
  if (web_seed.empty()) return BencodedDictionary({{"info", info}});
  return BencodedDictionary({{"info", info}, {"url-list", Bencoded(web_seed)}});
}

}  // namespace testsupport
