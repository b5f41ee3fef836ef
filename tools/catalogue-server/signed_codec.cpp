/*
 * Opens packed requests and packs replies, as mirror images of each other. A request is decoded
 * from Base64, unscrambled, checked against its CRC and split into fields; a reply gets its nonce
 * and CRC first and is scrambled last. The CRC therefore covers the plain text in both directions.
 */
#include "tools/catalogue-server/signed_codec.h"

#include "foundation/base64.h"
#include "foundation/checksums.h"
#include "foundation/rsaBlock.h"
#include "foundation/signedPacket.h"
#include "platform/os/text.h"

// An incomplete or non-hex escape stays as it is: "%2B" gives '+' (2 * 16 + 11 = 43), while "%2"
// stays "%2".
std::string UrlDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && os::HexDigitValue(text[i + 1]) >= 0 &&
               os::HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(os::HexDigitValue(text[i + 1]) * 16 + os::HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool DecodeSignedRequest(std::string_view packed, const std::string& private_key_pem, SignedRequest& request,
                         std::string& error) {
  SignedPacket packet;
  if (!ParseSignedPacket(Base64DecodeText(packed), packet)) {
    error = "the packed request is shorter than its header";
    return false;
  }
  if (packet.flags & ~std::uint32_t{kApiSignScramble | kApiSignPlainCrc | kApiSignRsaCrc}) {
    error = "unknown flags";
    return false;
  }
  std::string query = std::move(packet.body);
  if (packet.flags & kApiSignScramble) ScrambleBytes(query);
  if (packet.flags & (kApiSignPlainCrc | kApiSignRsaCrc)) {
    std::string crc = packet.check;
    // With both checksum flags set, the RSA form is the one used.
    if (packet.flags & kApiSignRsaCrc) {
      if (!RsaPrivateDecryptBlock(private_key_pem, packet.check, crc) || crc.size() != 4) {
        error = "the RSA block does not open with the server's key";
        return false;
      }
    }
    if (ReadLittleEndian32(crc) != Crc32(query)) {
      error = "CRC mismatch";
      return false;
    }
  }
  request.flags = packet.flags;
  request.fields.clear();
  std::size_t start = 0;
  // Pairs are split before decoding, so "%26" stays inside a value. A repeated name keeps its last
  // value.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string_view pair(query.data() + start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string key = UrlDecode(pair.substr(0, eq));
      request.fields[key] = eq == std::string_view::npos ? std::string() : UrlDecode(pair.substr(eq + 1));
    }
    start = end + 1;
  }
  // Moved only after the loop, whose views point into the query.
  request.query = std::move(query);
  request.nonce = request.fields.count("nonce") ? request.fields["nonce"] : std::string();
  // The request is already overwritten here, so callers may use it only when the result is true.
  if (request.nonce.empty() || request.nonce.size() > 40 ||
      request.nonce.find_first_not_of("-0123456789") != std::string::npos) {
    error = "the request carries no valid nonce";
    return false;
  }
  return true;
}

bool EncodeSignedReply(std::uint32_t flags, std::string_view json, std::string_view nonce,
                       const std::string& private_key_pem, std::string& packed) {
  // The nonce object follows the JSON as a second object and is covered by the checksum.
  std::string body = std::string(json) + NonceObject(nonce);
  std::string check;
  if (flags & (kApiSignPlainCrc | kApiSignRsaCrc)) {
    check = LittleEndian32(Crc32(body));
    if ((flags & kApiSignRsaCrc) && !RsaPrivateSignBlock(private_key_pem, check, check)) return false;
  }
  if (flags & kApiSignScramble) ScrambleBytes(body);
  packed = Base64EncodeText(BuildSignedPacket(flags, check, body));
  return true;
}
