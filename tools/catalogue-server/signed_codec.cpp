#include "tools/catalogue-server/signed_codec.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>

#include "foundation/base64.h"
#include "foundation/checksums.h"
#include "foundation/rsaBlock.h"
#include "foundation/signedPacket.h"

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using ContextPtr = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;

KeyPtr ReadPrivateKey(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  KeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  if (key && EVP_PKEY_get_bits(key.get()) != kRsaKeyBits) return nullptr;
  return key;
}

// sign: PKCS #1 v1.5 type-1 padding of the raw bytes (no digest), which the
// client opens with EVP_PKEY_verify_recover; else decryption of a block made
// with the public key.
bool PrivateKeyOp(const std::string& pem, bool sign, std::string_view in, std::string& out) {
  KeyPtr key = ReadPrivateKey(pem);
  if (!key) return false;
  ContextPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!ctx || (sign ? EVP_PKEY_sign_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
    return false;
  std::string buffer(static_cast<std::size_t>(EVP_PKEY_get_size(key.get())), '\0');
  std::size_t length = buffer.size();
  auto* to = reinterpret_cast<unsigned char*>(buffer.data());
  const auto* from = reinterpret_cast<const unsigned char*>(in.data());
  int ok = sign ? EVP_PKEY_sign(ctx.get(), to, &length, from, in.size())
                : EVP_PKEY_decrypt(ctx.get(), to, &length, from, in.size());
  if (ok <= 0) return false;
  buffer.resize(length);
  out = std::move(buffer);
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string UrlDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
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
    if (packet.flags & kApiSignRsaCrc) {
      if (!PrivateKeyOp(private_key_pem, false, packet.check, crc) || crc.size() != 4) {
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
  request.query = std::move(query);
  request.nonce = request.fields.count("nonce") ? request.fields["nonce"] : std::string();
  if (request.nonce.empty() || request.nonce.size() > 40 ||
      request.nonce.find_first_not_of("-0123456789") != std::string::npos) {
    error = "the request carries no valid nonce";
    return false;
  }
  return true;
}

bool EncodeSignedReply(std::uint32_t flags, std::string_view json, std::string_view nonce,
                       const std::string& private_key_pem, std::string& packed) {
  std::string body = std::string(json) + NonceObject(nonce);
  std::string check;
  if (flags & (kApiSignPlainCrc | kApiSignRsaCrc)) {
    check = LittleEndian32(Crc32(body));
    if ((flags & kApiSignRsaCrc) && !PrivateKeyOp(private_key_pem, true, check, check)) return false;
  }
  if (flags & kApiSignScramble) ScrambleBytes(body);
  packed = Base64EncodeText(BuildSignedPacket(flags, check, body));
  return true;
}
