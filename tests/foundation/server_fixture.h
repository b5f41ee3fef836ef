// A local catalogue server for one test, with the process-wide CServerApi
// (signed API and catalogue) pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "foundation/jsoncppRead.h"
#include "foundation/serverApi.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "tests/support/catalogue_server.h"

namespace testsupport {

inline void PointServerApiAt(const CatalogueServer& server) {
  CServerApi& api = CServerApi::Get();
  api.SetServices({server.base_url(), os::Utf16ToAnsi(os::WindowsPath(server.ca_file())), server.public_key_pem(),
                   server.base_url()});
  api.soft_id = 1025;
  api.version = 100;
  api.channel = 3;
  api.uuid = "AAAAAAAAAAAAAAAA";
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << "the catalogue server did not start";
    PointServerApiAt(server_);
  }

  // The records, parsed; waits for at least `count`.
  std::vector<Json::Value> Records(std::size_t count = 0, int seconds = 10) {
    std::vector<Json::Value> out;
    for (const std::string& line : server_.RecordLines(count, seconds)) {
      Json::Value value;
      EXPECT_TRUE(ReadJsoncpp(line, value)) << line;
      out.push_back(value);
    }
    return out;
  }

  CatalogueServer server_;
};

}  // namespace testsupport
