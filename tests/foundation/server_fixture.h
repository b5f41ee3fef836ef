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

// The signed API on the catalogue's own origin, or on another name of the
// same server ("localhost", which its certificate names too), as in the field,
// where the signed API is another host: there a usage report never takes the
// kept connection another thread just gave back to the catalogue's origin.
enum class SignedApiOrigin { kCatalogues, kOwn };

inline void PointServerApiAt(const CatalogueServer& server, SignedApiOrigin origin = SignedApiOrigin::kCatalogues) {
  CServerApi& api = CServerApi::Get();
  std::string signed_api = server.base_url(origin == SignedApiOrigin::kOwn ? "localhost" : "127.0.0.1");
  api.SetServices({signed_api, os::Utf16ToAnsi(os::WindowsPath(server.ca_file())), server.public_key_pem(),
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
