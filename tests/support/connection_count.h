// What the catalogue server (test routes) saw of its clients' connections:
// how many connections carried the requests of a path, and how many
// requests there were, since the last reset.
#pragma once

#include <string>

#include "foundation/curlWarper.h"
#include "foundation/jsoncppRead.h"
#include "tests/support/catalogue_server.h"

namespace testsupport {

struct ConnectionUse {
  long long connections = -1;
  long long requests = -1;
};

inline bool ResetConnectionCount(const CatalogueServer& server) {
  CCurlWarper curl;
  curl.m_kind = kCurlGetToMemory;
  curl.m_url = server.base_url() + "/_test/connections/reset";
  return curl.Perform() == 0;
}

inline ConnectionUse ConnectionsOf(const CatalogueServer& server, const std::string& path) {
  CCurlWarper curl;
  curl.m_kind = kCurlGetToMemory;
  curl.m_url = server.base_url() + "/_test/connections?path=" + path;
  Json::Value json;
  if (curl.Perform() != 0 || !ReadJsoncpp(curl.m_response, json)) return {};
  return {json["connections"].asInt64(), json["requests"].asInt64()};
}

}  // namespace testsupport
