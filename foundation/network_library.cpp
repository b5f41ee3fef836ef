#include "foundation/network_library.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <list>
#include <mutex>
#include <thread>

namespace {

// Threads are let go at exit, not killed: a worker may still be finishing a
// transfer while the process ends. OpenSSL's own clean-up at exit would pull
// its state from under that thread, which then crashes inside libcurl. This
// must be OpenSSL's first initialisation, so it runs before main.
const bool kKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// Enough for the program's concurrent transfers to one host (five downloads,
// the icon worker, the scanner, a search, the signed API) to find their
// handle again; an older one beyond it is closed.
constexpr std::size_t kIdleHandles = 12;

struct Idle {
  std::string origin;
  std::thread::id last_user;
  CURL* curl;
};

class HandlePool {
 public:
  CURL* Take(const std::string& origin) {
    std::lock_guard<std::mutex> hold(lock_);
    std::thread::id self = std::this_thread::get_id();
    auto mine = std::find_if(idle_.begin(), idle_.end(),
                             [&](const Idle& i) { return i.origin == origin && i.last_user == self; });
    if (mine == idle_.end())
      mine = std::find_if(idle_.begin(), idle_.end(), [&](const Idle& i) { return i.origin == origin; });
    if (mine == idle_.end()) return nullptr;
    CURL* curl = mine->curl;
    idle_.erase(mine);
    return curl;
  }
  void GiveBack(std::string origin, CURL* curl) {
    curl_easy_reset(curl);
    CURL* oldest = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock_);
      idle_.push_front({std::move(origin), std::this_thread::get_id(), curl});
      if (idle_.size() > kIdleHandles) {
        oldest = idle_.back().curl;
        idle_.pop_back();
      }
    }
    if (oldest) curl_easy_cleanup(oldest);
  }

 private:
  std::mutex lock_;
  std::list<Idle> idle_;  // the newest first
};

// Never destroyed: a worker may give a handle back while the process ends.
HandlePool& Pool() {
  static HandlePool* pool = new HandlePool;
  return *pool;
}

}  // namespace

CURL* NewCurlHandle() {
  static_cast<void>(kKeptUntilExit);
  return curl_easy_init();
}

std::string KeptCurlHandle::OriginOf(std::string_view url) {
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  std::size_t end = url.find_first_of("/?#", scheme_end + 3);
  std::string origin(url.substr(0, end));
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin;
}

KeptCurlHandle::KeptCurlHandle(std::string_view url) : origin_(OriginOf(url)) {
  curl_ = Pool().Take(origin_);
  if (!curl_) curl_ = NewCurlHandle();
}

KeptCurlHandle::~KeptCurlHandle() {
  if (curl_) Pool().GiveBack(std::move(origin_), curl_);
}
