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

enum class KeyPart { kPublic, kPrivate };

KeyPtr ReadKey(std::string_view pem, KeyPart part) {
  const char* what = part == KeyPart::kPublic ? "public" : "private";
  if (pem.empty()) {
    logkit::Error("RSA: no {} key is configured", what);
    return nullptr;
  }
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  KeyPtr key(part == KeyPart::kPublic ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr)
                                      : PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  if (!key) {
    logkit::Error("RSA: the {0} key text is not a PEM {0} key", what);
    return nullptr;
  }
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key.get()) != kRsaKeyBits) {
    logkit::Error("RSA: the {} key is not a {}-bit RSA key", what, kRsaKeyBits);
    return nullptr;
  }
  return key;
}

// A PKCS #1 v1.5 context for one kind of operation (`init`) with `key`.
ContextPtr Pkcs1Context(EVP_PKEY* key, int (*init)(EVP_PKEY_CTX*), const char* operation) {
  ContextPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx || init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    logkit::Error("RSA: cannot set up {}", operation);
    return nullptr;
  }
  return ctx;
}

using Operation = int (*)(EVP_PKEY_CTX*, unsigned char*, std::size_t*, const unsigned char*, std::size_t);

// One private-key operation; its result is at most the key's size.
bool PrivateKeyOperation(std::string_view key_pem, int (*init)(EVP_PKEY_CTX*), Operation operation,
                         const char* name, std::string_view in, std::string& out) {
  KeyPtr key = ReadKey(key_pem, KeyPart::kPrivate);
  if (!key) return false;
  ContextPtr ctx = Pkcs1Context(key.get(), init, name);
  if (!ctx) return false;
  std::string buffer(static_cast<std::size_t>(EVP_PKEY_get_size(key.get())), '\0');
  std::size_t length = buffer.size();
  if (operation(ctx.get(), reinterpret_cast<unsigned char*>(buffer.data()), &length,
                reinterpret_cast<const unsigned char*>(in.data()), in.size()) <= 0) {
    logkit::Warn("RSA: {} failed", name);
    return false;
  }
  buffer.resize(length);
  out = std::move(buffer);
  return true;
}

}  // namespace

bool RsaPublicEncryptBlock(std::string_view key_pem, std::string_view data, std::string& block) {
  KeyPtr key = ReadKey(key_pem, KeyPart::kPublic);
  if (!key) return false;
  ContextPtr ctx = Pkcs1Context(key.get(), EVP_PKEY_encrypt_init, "public encryption");
  if (!ctx) return false;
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
  KeyPtr key = ReadKey(key_pem, KeyPart::kPublic);
  if (!key) return false;
  if (*length < static_cast<std::size_t>(EVP_PKEY_get_size(key.get()))) return false;
  ContextPtr ctx = Pkcs1Context(key.get(), EVP_PKEY_verify_recover_init, "public decryption");
  if (!ctx) return false;
  std::size_t got = *length;
  if (EVP_PKEY_verify_recover(ctx.get(), out, &got, block, kRsaBlockSize) <= 0) {
    logkit::Warn("RSA: the block does not open with the server's public key");
    return false;
  }
  *length = got;
  return true;
}

bool RsaPrivateSignBlock(std::string_view key_pem, std::string_view data, std::string& block) {
  return PrivateKeyOperation(key_pem, EVP_PKEY_sign_init, EVP_PKEY_sign, "private signing", data, block);
}

bool RsaPrivateDecryptBlock(std::string_view key_pem, std::string_view block, std::string& data) {
  return PrivateKeyOperation(key_pem, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, "private decryption", block, data);
}
