// The server's own keys, made on first start in its data folder:
//   ca.pem, ca-key.pem           a CA of its own (the program trusts ca.pem)
//   server.pem, server-key.pem   a certificate for localhost and 127.0.0.1
//   api-private.pem, api-public.pem
//                                the 1024-bit RSA key pair of the signed API
#pragma once

#include <string>

struct ServerKeys {
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
  std::string api_private_pem;
  std::string api_public_pem;
};

// Loads the keys, making whatever is missing. False (logged) on failure.
bool EnsureServerKeys(const std::string& data_dir, ServerKeys& keys);
