// RSA key pairs made for one test run.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>

namespace testsupport {

struct RsaTestKey {
  std::string private_pem;
  std::string public_pem;
};

// Returns the pair as PEM text, the private key unencrypted. If key generation fails, both strings
// are empty.
inline RsaTestKey MakeRsaTestKey(unsigned bits) {
  RsaTestKey out;
  EVP_PKEY* key = EVP_RSA_gen(bits);
  if (!key) return out;
  // Copies the text before freeing the BIO, because BIO_get_mem_data hands out a pointer into the
  // BIO's own memory. It frees the BIO it is given, so the caller needs a new one for the second
  // key.
  auto text = [](BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string s(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return s;
  };
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  out.private_pem = text(bio);
  bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  out.public_pem = text(bio);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace testsupport
