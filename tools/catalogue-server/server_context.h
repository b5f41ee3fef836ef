// What every route of the catalogue server can use.
#pragma once

#include <functional>
#include <vector>

#include "tools/catalogue-server/options.h"
#include "tools/catalogue-server/pki.h"
#include "tools/catalogue-server/recorder.h"

namespace httplib {
struct Request;
}

struct ServerContext {
  ServerOptions options;
  ServerKeys keys;
  Recorder* recorder = nullptr;
  // Each sees every request before it is routed (the server has one such
  // hook; route groups that watch requests add themselves here).
  std::vector<std::function<void(const httplib::Request&)>> request_watchers;
};
