// The detail of a usage event that is a JSON object (download, install,
// uninstall, clean, engine, search and HTTP reports).
//
// Members are written in the order they are added, without blanks, as
// Unicode text, and escaped there; only the finished text is converted to the
// system code page. Escaping after the conversion would be wrong: a trail
// byte of a double-byte character may be 0x5C, a backslash (運, 誠, 錦 in
// code page 936), and doubling it breaks the character and the JSON.
#pragma once

#include <string>
#include <string_view>

class UsageDetail {
 public:
  // A JSON string member.
  UsageDetail& Text(std::string_view key, std::u16string_view value);
  // The same from UTF-8 text.
  UsageDetail& Utf8Text(std::string_view key, std::string_view value);
  // A JSON number member.
  UsageDetail& Number(std::string_view key, long long value);

  // "{...}" in the system code page, as the detail travels.
  std::string Ansi() const;

 private:
  void Key(std::string_view key);

  std::u16string members_;
};

// The download and install report (usage event 7/0): {"softName","softId",
// "source" (a JSON string holding the number),"downStatus","installStatus",
// "msg"} in this order, in the system code page.
std::string DownloadReportDetail(std::u16string_view soft_name, long long soft_id, long long source, int down_status,
                                 int install_status, std::u16string_view msg);
