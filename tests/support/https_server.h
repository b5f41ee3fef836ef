// A local HTTPS server for page tests: serves files from a folder under a
// self-signed certificate made for 127.0.0.1 and localhost (two origins on one
// port). Tests trust that certificate through the engine's setting. Besides
// the files: "/nocontent" answers 204, "/redirect?to=ADDRESS" redirects there,
// and "/slow?ms=N" answers a page only after N ms (at most 10 s), for
// navigations that do not load a page.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace testsupport {

inline bool WriteSelfSignedCertificate(const std::string& cert_path, const std::string& key_path) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  if (!key || !cert) return false;
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  X509_EXTENSION* bc = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
  X509_add_ext(cert, bc, -1);
  X509_EXTENSION_free(bc);
  X509_sign(cert, key, EVP_sha256());
  FILE* c = std::fopen(cert_path.c_str(), "w");
  FILE* k = std::fopen(key_path.c_str(), "w");
  bool ok = c && k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

class HttpsServer {
 public:
  // Serves `folder`; the certificate files are written into `cert_folder`,
  // or taken from there when a server before wrote them (a second port with
  // the same trusted certificate). `routes`, when given, adds handlers of the
  // test's own before it listens.
  HttpsServer(const std::string& folder, const std::string& cert_folder,
              const std::function<void(httplib::SSLServer&)>& routes = {})
      : cert_path_(cert_folder + "/server.pem"), key_path_(cert_folder + "/server.key") {
    bool have = std::filesystem::exists(cert_path_) && std::filesystem::exists(key_path_);
    if (!have && !WriteSelfSignedCertificate(cert_path_, key_path_)) return;
    server_ = std::make_unique<httplib::SSLServer>(cert_path_.c_str(), key_path_.c_str());
    if (routes) routes(*server_);
    server_->set_mount_point("/", folder);
    server_->Get("/nocontent", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_->Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
    });
    server_->Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
      ++slow_requests_;
      int ms = req.has_param("ms") ? std::atoi(req.get_param_value("ms").c_str()) : 5000;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ms, 0, 10000)));
      res.set_content("<!doctype html><title>slow</title>", "text/html");
    });
    server_->set_file_extension_and_mimetype_mapping("html", "text/html; charset=utf-8");
    server_->set_file_extension_and_mimetype_mapping("bin", "application/octet-stream");
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  ~HttpsServer() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  // How many "/slow" requests have reached the server.
  int slow_requests() const { return slow_requests_; }
  const std::string& cert_path() const { return cert_path_; }
  std::string Url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::string cert_path_, key_path_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = -1;
  std::atomic<int> slow_requests_{0};
};

}  // namespace testsupport
