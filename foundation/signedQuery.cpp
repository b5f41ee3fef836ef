/*
 * Packs a query into the single "v_" parameter of a signed request and unpacks the reply. Encoding
 * appends the nonce, takes the CRC, optionally encrypts it, scrambles the text and escapes the
 * Base64; decoding undoes these steps in reverse and then compares the closing nonce. The caller
 * must pass the same flags and nonce to both. The output strings are written only on success.
 */
#include "foundation/signedQuery.h"

#include <cstring>

#include "foundation/base64.h"
#include "foundation/checksums.h"
#include "foundation/jsoncppRead.h"
#include "foundation/replaceAll.h"
#include "foundation/rsaBlock.h"
#include "foundation/signedPacket.h"
#include "platform/log/log.h"

bool EncodeSignedQuery(std::string_view base_url, std::uint32_t flags, std::string_view nonce,
                       std::string_view path_query, std::string_view key_pem, std::string& request) {
  if (path_query.empty() || path_query.size() > kSignedPathMax) {
    logkit::Warn("signed API: the request path is empty or longer than {} bytes", kSignedPathMax);
    return false;
  }
  std::string_view path = path_query;
  std::string query;
  // "/a?softid=5" with nonce 9 splits into path "/a" and query "softid=5&nonce=9". The path itself
  // travels unpacked.
  if (std::size_t mark = path_query.find('?'); mark != std::string_view::npos) {
    path = path_query.substr(0, mark);
    query = std::string(path_query.substr(mark + 1)) + "&";
  }
  query += "nonce=";
  query += nonce;
  if (query.size() > kSignedQueryMax) return false;

  std::string check;
  if (flags & (kApiSignPlainCrc | kApiSignRsaCrc)) {
    // The CRC has to be taken before the query is scrambled below, because it covers the readable
    // text.
    std::string crc = LittleEndian32(Crc32(query));
    if (flags & kApiSignRsaCrc) {
      if (!RsaPublicEncryptBlock(key_pem, crc, check)) return false;
    } else {
      check = crc;
    }
  }
  if (flags & kApiSignScramble) ScrambleBytes(query);

  std::string escaped = Base64EncodeText(BuildSignedPacket(flags, check, query));
  // These three Base64 characters have meanings of their own in a URL; a bare "+" may be read as a
  // space. No replacement produces a character that a later one replaces, so their order does not
  // matter.
  escaped = ReplaceAll(std::move(escaped), "+", "%2B");
  escaped = ReplaceAll(std::move(escaped), "=", "%3D");
  escaped = ReplaceAll(std::move(escaped), "/", "%2F");
  // The 10 more than covers the four characters of "?v_=".
  if (escaped.size() + base_url.size() + path.size() + 10 > kSignedRequestCapacity) {
    logkit::Warn("signed API: the packed request for {} is too long", path);
    return false;
  }
  request = std::string(path) + "?v_=" + escaped;
  return true;
}

bool IsUnpackedFailedReply(std::string_view raw) {
  Json::Value reply;
  return ReadJsoncpp(raw, reply) && reply.isObject() && JsoncppString(reply, "status") == "FAILED";
}

namespace {

// The reply's check is at least as strong as the one its request asked for.
bool CarriesRequestedCheck(std::uint32_t request_flags, std::uint32_t reply_flags) {
  // A request with flags 7 refuses a reply with flags 3, while one with flags 2 accepts a reply
  // with flags 4.
  if (request_flags & kApiSignRsaCrc) return (reply_flags & kApiSignRsaCrc) != 0;
  if (request_flags & kApiSignPlainCrc) return (reply_flags & (kApiSignPlainCrc | kApiSignRsaCrc)) != 0;
  return true;
}

}  // namespace

bool DecodeSignedReply(std::uint32_t request_flags, std::string_view nonce, std::string_view raw,
                       std::string_view key_pem, std::string& text) {
  // Tried before Base64 because a refusal arrives as plain JSON. It returns true without a CRC or
  // nonce check, so callers must still read the status.
  if (IsUnpackedFailedReply(raw)) {
    text = std::string(raw);
    return true;
  }
  SignedPacket packet;
  if (!ParseSignedPacket(Base64DecodeText(raw), packet)) {
    logkit::Warn("signed API: the reply is too short for its header");
    return false;
  }
  if (!CarriesRequestedCheck(request_flags, packet.flags)) {
    logkit::Warn("signed API: the reply (flags {}) lacks the check its request asked for (flags {})",
                 packet.flags, request_flags);
    return false;
  }
  std::string body = std::move(packet.body);
  // Looks at the bytes as stored, before unscrambling; in a scrambled body a stored zero stands
  // for 0xFF.
  if (std::memchr(body.data(), 0, body.size())) {
    logkit::Warn("signed API: the reply holds a zero byte");
    return false;
  }
  if (packet.flags & kApiSignScramble) ScrambleBytes(body);
  if (packet.flags & (kApiSignPlainCrc | kApiSignRsaCrc)) {
    std::string crc = packet.check;
    if (packet.flags & kApiSignRsaCrc) {
      unsigned char opened[512];
      std::size_t length = sizeof opened;
      // ParseSignedPacket has made sure that the check is a whole RSA block when this flag is set.
      // The opened block must hold exactly the four CRC bytes.
      if (!RsaPublicDecryptBlock(key_pem, reinterpret_cast<const unsigned char*>(packet.check.data()),
                                 opened, &length) ||
          length != 4) {
        logkit::Warn("signed API: the reply's RSA block is not valid");
        return false;
      }
      crc.assign(reinterpret_cast<const char*>(opened), 4);
    }
    if (ReadLittleEndian32(crc) != Crc32(body)) {
      logkit::Warn("signed API: the reply's CRC does not match");
      return false;
    }
  }
  // The nonce object has a single brace, so the last '{' must begin it, and nothing may follow it.
  // With nonce 9, {"status":"SUCCESS"}{"nonce":"9"} is cut to {"status":"SUCCESS"}. The reply to
  // another request fails here by its different nonce.
  std::size_t last = body.rfind('{');
  if (last == std::string::npos || body.compare(last, std::string::npos, NonceObject(nonce)) != 0) {
    logkit::Warn("signed API: the reply does not close with this request's nonce");
    return false;
  }
  body.resize(last);
  text = std::move(body);
  return true;
}
