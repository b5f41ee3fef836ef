#include "tools/catalogue-server/pki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "platform/log/log.h"
#include "platform/os/files.h"

namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string PrivateKeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || !PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)) return {};
  return BioText(bio.get());
}

std::string PublicKeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || !PEM_write_bio_PUBKEY(bio.get(), key)) return {};
  return BioText(bio.get());
}

std::string CertPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || !PEM_write_bio_X509(bio.get(), cert)) return {};
  return BioText(bio.get());
}

KeyPtr ReadPrivateKey(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

CertPtr ReadCert(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool WriteSecret(const std::string& path, const std::string& text) {
  return os::WriteHostSecretFileAtomically(path, text);
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key`, issued by `issuer` (itself when null) and signed
// with `issuer_key`.
CertPtr MakeCert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  X509_set_version(cert.get(), 2);
  unsigned char serial_bytes[16];
  RAND_bytes(serial_bytes, sizeof serial_bytes);
  serial_bytes[0] &= 0x7F;
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orlenmark"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (ca) {
    ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    ok = ok && AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always") &&
         AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  }
  if (!ok || X509_sign(cert.get(), issuer_key, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

bool ReadText(const std::string& path, std::string& text) {
  return std::filesystem::exists(path) && os::ReadWholeHostFile(path, text) && !text.empty();
}

}  // namespace

bool EnsureServerKeys(const std::string& data_dir, ServerKeys& keys) {
  if (!os::CreateHostFolderTree(data_dir)) {
    logkit::Error("catalogue-server: cannot create the data folder {}", data_dir);
    return false;
  }
  keys.ca_file = data_dir + "/ca.pem";
  keys.cert_file = data_dir + "/server.pem";
  keys.key_file = data_dir + "/server-key.pem";
  const std::string ca_key_file = data_dir + "/ca-key.pem";
  const std::string api_private_file = data_dir + "/api-private.pem";
  const std::string api_public_file = data_dir + "/api-public.pem";

  std::string ca_pem, ca_key_pem, cert_pem, key_pem;
  KeyPtr ca_key;
  CertPtr ca_cert;
  if (ReadText(keys.ca_file, ca_pem) && ReadText(ca_key_file, ca_key_pem)) {
    ca_cert = ReadCert(ca_pem);
    ca_key = ReadPrivateKey(ca_key_pem);
  }
  bool new_ca = false;
  if (!ca_cert || !ca_key) {
    ca_key.reset(EVP_RSA_gen(2048));
    if (ca_key) ca_cert = MakeCert(ca_key.get(), "Orlenmark local catalogue CA", nullptr, ca_key.get(), true);
    if (!ca_cert || !WriteSecret(ca_key_file, PrivateKeyPem(ca_key.get())) ||
        !os::WriteHostFileAtomically(keys.ca_file, CertPem(ca_cert.get()))) {
      logkit::Error("catalogue-server: cannot make the CA in {}", data_dir);
      return false;
    }
    new_ca = true;
    logkit::Info("catalogue-server: made a new CA {}", keys.ca_file);
  }
  if (new_ca || !ReadText(keys.cert_file, cert_pem) || !ReadText(keys.key_file, key_pem)) {
    KeyPtr key(EVP_RSA_gen(2048));
    CertPtr cert = key ? MakeCert(key.get(), "localhost", ca_cert.get(), ca_key.get(), false) : nullptr;
    if (!cert || !WriteSecret(keys.key_file, PrivateKeyPem(key.get())) ||
        !os::WriteHostFileAtomically(keys.cert_file, CertPem(cert.get()))) {
      logkit::Error("catalogue-server: cannot make the server certificate in {}", data_dir);
      return false;
    }
  }
  if (!ReadText(api_private_file, keys.api_private_pem) || !ReadText(api_public_file, keys.api_public_pem)) {
    KeyPtr api_key(EVP_RSA_gen(1024));
    keys.api_private_pem = api_key ? PrivateKeyPem(api_key.get()) : std::string();
    keys.api_public_pem = api_key ? PublicKeyPem(api_key.get()) : std::string();
    if (keys.api_private_pem.empty() || !WriteSecret(api_private_file, keys.api_private_pem) ||
        !os::WriteHostFileAtomically(api_public_file, keys.api_public_pem)) {
      logkit::Error("catalogue-server: cannot make the API key pair in {}", data_dir);
      return false;
    }
  }
  return true;
}
