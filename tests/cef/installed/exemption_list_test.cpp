/*
 * Checks how the exemption list is read from a JSON body, fetched from the catalogue and kept.
 * ParseIds fills the list from text, while Load fetches it from whichever server PointCatalogueAt
 * chose last, so the order of those calls decides what each load sees. A load that succeeded is
 * not repeated; one that failed leaves the list open to another try.
 */
#include "cef/installed/avoid_update_config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/cef/installed/installed_fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/free_port.h"

namespace {

using installedtest::InstalledWorld;

class ExemptionListTest : public InstalledWorld {
 protected:
  CAvoidUpdateConfigMgr* list_ = CAvoidUpdateConfigMgr::GetInstance();
};

TEST_F(ExemptionListTest, OnlyNonZeroIntegerIdsCount) {
  ASSERT_TRUE(list_->ParseIds(R"({"ids":[101,0,"7",101,4294967397]})"));
  EXPECT_TRUE(list_->IsExempt(101));  // 4294967397 keeps its low 32 bits: 101 again
  EXPECT_FALSE(list_->IsExempt(7));
  EXPECT_FALSE(list_->IsExempt(0));
  ASSERT_TRUE(list_->ParseIds(R"({"ids":{"a":5,"b":6}})"));  // the members of an object
  EXPECT_TRUE(list_->IsExempt(6));
  // A body that parses replaces the earlier ids instead of adding to them, so 101 is gone.
  EXPECT_FALSE(list_->IsExempt(101));
  EXPECT_FALSE(list_->ParseIds("<html>"));
  EXPECT_TRUE(list_->IsExempt(6));  // a body that does not parse changes nothing
}

TEST_F(ExemptionListTest, TheDemoCatalogueExemptsOneProgram) {
  EXPECT_TRUE(list_->Load());
  EXPECT_TRUE(list_->loaded());
  EXPECT_TRUE(list_->IsExempt(1012));
  EXPECT_FALSE(list_->IsExempt(1001));
  // Loaded once per run: no second fetch, even where there is no server.
  PointCatalogueAt(testsupport::RefusedOrigin());
  EXPECT_TRUE(list_->Load());
}

TEST_F(ExemptionListTest, AFailedFetchOrAGarbageBodyIsTriedAgain) {
  // Declared before the server, so the folders are destroyed after it and outlast its use of them.
  testsupport::TempDir site, certificates;
  std::filesystem::create_directories(site / "quellora");
  std::ofstream(site / "quellora/sjhl.json") << "<html>not the list</html>";
  testsupport::HttpsServer garbage(site.path(), certificates.path());

  PointCatalogueAt(testsupport::RefusedOrigin());
  EXPECT_FALSE(list_->Load());
  // The server's own certificate is handed over so that the fetch gets as far as the body;
  // otherwise the load could fail on the connection and the garbage would go untested.
  PointCatalogueAt(garbage.Url("127.0.0.1", ""), garbage.cert_path());
  EXPECT_FALSE(list_->Load());
  EXPECT_FALSE(list_->loaded());

  // The network is back: the next rebuild's load gets the list.
  PointCatalogueAt(server_.base_url());
  EXPECT_TRUE(list_->Load());
  EXPECT_TRUE(list_->IsExempt(1012));
}

TEST_F(ExemptionListTest, ABodyWithoutIdsIsAnEmptyList) {
  testsupport::TempDir site, certificates;
  std::filesystem::create_directories(site / "quellora");
  std::ofstream(site / "quellora/sjhl.json") << R"({"other":[1012]})";
  testsupport::HttpsServer server(site.path(), certificates.path());
  PointCatalogueAt(server.Url("127.0.0.1", ""), server.cert_path());
  EXPECT_TRUE(list_->Load());
  // 1012 is the id the demo catalogue exempts, and this body has it under "other": only "ids" is
  // read.
  EXPECT_FALSE(list_->IsExempt(1012));
}

}  // namespace
