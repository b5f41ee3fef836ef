#include "foundation/network_library.h"

#include <openssl/crypto.h>

namespace {

// Threads are let go at exit, not killed: a worker may still be finishing a
// transfer while the process ends. OpenSSL's own clean-up at exit would pull
// its state from under that thread, which then crashes inside libcurl. This
// must be OpenSSL's first initialisation, so it runs before main.
const bool kKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace

CURL* NewCurlHandle() {
  static_cast<void>(kKeptUntilExit);
  return curl_easy_init();
}
