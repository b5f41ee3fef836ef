#include "foundation/rsaBlock.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

#include "platform/log/log.h"

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using ContextPtr = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;

KeyPtr ReadPublicKey(std::string_view pem) {
  if (pem.empty()) {
    logkit::Error("RSA: no public key is configured");
    return nullptr;
  }
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  KeyPtr key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  if (!key) {
    logkit::Error("RSA: the public key text is not a PEM public key");
    return nullptr;
  }
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key.get()) != kRsaKeyBits) {
    logkit::Error("RSA: the public key is not a {}-bit RSA key", kRsaKeyBits);
    return nullptr;
  }
  return key;
}

}  // namespace

bool RsaPublicEncryptBlock(std::string_view key_pem, std::string_view data, std::string& block) {
  KeyPtr key = ReadPublicKey(key_pem);
  if (!key) return false;
  ContextPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    logkit::Error("RSA: cannot set up public encryption");
    return false;
  }
  std::string out(kRsaBlockSize, '\0');
  std::size_t length = out.size();
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) <= 0 ||
      length != kRsaBlockSize) {
    logkit::Error("RSA: public encryption failed");
    return false;
  }
  block = std::move(out);
  return true;
}

bool RsaPublicDecryptBlock(std::string_view key_pem, const unsigned char* block, unsigned char* out,
                           std::size_t* length) {
  if (!block || !out || !length) return false;
  KeyPtr key = ReadPublicKey(key_pem);
  if (!key) return false;
  if (*length < static_cast<std::size_t>(EVP_PKEY_get_size(key.get()))) return false;
  ContextPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    logkit::Error("RSA: cannot set up public decryption");
    return false;
  }
  std::size_t got = *length;
  if (EVP_PKEY_verify_recover(ctx.get(), out, &got, block, kRsaBlockSize) <= 0) {
    logkit::Warn("RSA: the block does not open with the server's public key");
    return false;
  }
  *length = got;
  return true;
}
