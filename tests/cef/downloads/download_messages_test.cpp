#include "cef/downloads/download_messages.h"

#include <gtest/gtest.h>

#include "cef/downloads/download_task_json.h"
#include "cef/downloads/remote_size.h"
#include "foundation/jsoncppRead.h"
#include "platform/os/text.h"

namespace {

TEST(DownloadMessages, SpeedTextSwitchesToMegabytesAbove1024) {
  const std::pair<std::uint32_t, const char16_t*> cases[] = {
      {0, u"0KB/s"}, {1024, u"1024KB/s"}, {1025, u"1.0MB/S"}, {2048, u"2.0MB/S"}, {5000, u"4.9MB/S"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(SpeedText(value), text) << value;
}

TEST(DownloadMessages, ProgressJsonIsCompactInKeyOrder) {
  EXPECT_EQ(BuildProgressJson(7, 3, 0, u"0KB/s", u"C:\\\\P\\\\a.exe"),
            u"{\"filePath\":\"C:\\\\\\\\P\\\\\\\\a.exe\",\"progress\":0,\"softid\":7,\"speed\":\"0KB\\/s\",\"state\":3}");
}

TEST(DownloadMessages, ReportIsValidJsonWhateverTheNameHolds) {
  std::string report = BuildDownloadReport(
      u"{\"softid\":4294967297,\"softname\":\"引号\\\" \\\\ \\n名\",\"nSource\":5}", 1, 0, u"download_success");
  EXPECT_EQ(report.rfind("{\"softName\":", 0), 0u);
  Json::Value json;
  ASSERT_TRUE(ReadJsoncpp(os::Utf16ToUtf8(os::AnsiToUtf16(report)), json)) << report;
  EXPECT_EQ(json["softName"].asString(), "引号\" \\ \n名");
  EXPECT_EQ(json["softId"].asInt(), 1);  // the low 32 bits
  EXPECT_EQ(json["source"].asString(), "5");
  EXPECT_EQ(json["downStatus"].asInt(), 1);
  EXPECT_EQ(json["msg"].asString(), "download_success");
  // The members in their fixed order, without blanks.
  EXPECT_NE(report.find(",\"softId\":1,\"source\":\"5\",\"downStatus\":1,\"installStatus\":0,\"msg\":"),
            std::string::npos);

  EXPECT_NE(BuildDownloadReport(u"{\"softid\":2}", 0, 0, u"").find("\"source\":\"1\""), std::string::npos);
  EXPECT_NE(BuildDownloadReport(u"{\"nSource\":\"9\"}", 0, 0, u"").find("\"source\":\"0\""), std::string::npos);
  EXPECT_EQ(BuildDownloadReport(u"not json", 0, 0, u""), "");
}

TEST(DownloadMessages, TheLengthIsTheFinalResponses) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP/1.1 200 OK\r\ncontent-length:  42 \r\n\r\n", "42"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nCONTENT-LENGTH:7\r\n", "7"},
      {"HTTP/1.1 302 Found\r\nContent-Length: 30\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n",
       "5000000000"},
      {"HTTP/1.1 302 Found\r\nContent-Length: 30\r\n\r\nHTTP/1.1 200 OK\r\nServer: x\r\n\r\n", ""},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 9\r\nContent-Length\r\n", ""},
  };
  for (const auto& [headers, expected] : cases) {
    std::string value;
    EXPECT_EQ(FindContentLength(headers, value), *expected != '\0') << headers;
    if (*expected) {
      EXPECT_EQ(value, expected);
    }
  }
}

TEST(DownloadMessages, PlainFileNames) {
  for (const char16_t* good : {u"a.exe", u"setup v2.msi", u"..a", u"名.zip", u" lead.exe", u"COM10.exe", u"LPT0.zip",
                               u"console.exe", u"nul_tool.exe", u"con-x.msi", u"a.b.c"})
    EXPECT_TRUE(IsPlainFileName(good)) << os::Utf16ToUtf8(good);
  for (const char16_t* bad : {u"", u".", u"..", u"a\\b.exe", u"a/b", u"C:a.exe", u"..\\x", u"quote\" x.exe", u"a<b.exe",
                              u"a>b.exe", u"a|b.exe", u"a?.exe", u"*.exe", u"tab\tname.exe", u"bell\x07.exe",
                              u"a.exe.", u"a.exe ", u"CON", u"con.txt", u"Nul.exe", u"aux.tar.gz", u"PRN .txt",
                              u"COM1", u"com9.exe", u"LPT1.zip", u"lpt9"})
    EXPECT_FALSE(IsPlainFileName(bad)) << os::Utf16ToUtf8(bad);
}

}  // namespace
