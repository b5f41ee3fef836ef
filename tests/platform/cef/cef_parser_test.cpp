#include "platform/cef/cef_parser.h"

#include <gtest/gtest.h>

namespace {

TEST(CefParseURL, SplitsAbsoluteUrlsAndRefusesOthers) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
    const char* query;
    const char* fragment;
  };
  const Case cases[] = {
      {"HTTPS://Example.TEST:8443/a/b?x=1#top", "https", "example.test", "8443", "/a/b", "x=1", "top"},
      {"http://127.0.0.1/", "http", "127.0.0.1", "", "/", "", ""},
      {"https://[::1]:9/p", "https", "::1", "9", "/p", "", ""},
      {"https://user:secret@host.test/", "https", "host.test", "", "/", "", ""},
      {"file:///C:/x.html", "file", "", "", "/C:/x.html", "", ""},
  };
  for (const Case& c : cases) {
    CefURLParts parts;
    ASSERT_TRUE(CefParseURL(c.url, parts)) << c.url;
    EXPECT_EQ(parts.spec.ToString(), c.url);
    EXPECT_EQ(parts.scheme.ToString(), c.scheme) << c.url;
    EXPECT_EQ(parts.host.ToString(), c.host) << c.url;
    EXPECT_EQ(parts.port.ToString(), c.port) << c.url;
    EXPECT_EQ(parts.path.ToString(), c.path) << c.url;
    EXPECT_EQ(parts.query.ToString(), c.query) << c.url;
    EXPECT_EQ(parts.fragment.ToString(), c.fragment) << c.url;
  }
  CefURLParts user;
  ASSERT_TRUE(CefParseURL("https://user:secret@host.test/", user));
  EXPECT_EQ(user.username.ToString(), "user");
  EXPECT_EQ(user.password.ToString(), "secret");

  for (const char* bad : {"", "no scheme", "/relative/path", "http://x:abc/", "http://x:99999999/"}) {
    CefURLParts parts;
    parts.host = "left";
    EXPECT_FALSE(CefParseURL(bad, parts)) << bad;
    EXPECT_TRUE(parts.host.empty()) << bad;
  }
}

}  // namespace
