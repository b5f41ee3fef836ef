#include "foundation/usageDetail.h"

#include "platform/os/text.h"

namespace {

void AppendJsonString(std::u16string& out, std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  out += u'"';
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c < 0x20) {
      out += u"\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  out += u'"';
}

}  // namespace

void UsageDetail::Key(std::string_view key) {
  if (!members_.empty()) members_ += u',';
  AppendJsonString(members_, os::Utf8ToUtf16(key));
  members_ += u':';
}

UsageDetail& UsageDetail::Text(std::string_view key, std::u16string_view value) {
  Key(key);
  AppendJsonString(members_, value);
  return *this;
}

UsageDetail& UsageDetail::Utf8Text(std::string_view key, std::string_view value) {
  return Text(key, os::Utf8ToUtf16(value));
}

UsageDetail& UsageDetail::Number(std::string_view key, long long value) {
  Key(key);
  members_ += os::Utf8ToUtf16(std::to_string(value));
  return *this;
}

std::string UsageDetail::Ansi() const { return os::Utf16ToAnsi(u"{" + members_ + u"}"); }

std::string DownloadReportDetail(std::u16string_view soft_name, long long soft_id, long long source, int down_status,
                                 int install_status, std::u16string_view msg) {
  return UsageDetail()
      .Text("softName", soft_name)
      .Number("softId", soft_id)
      .Text("source", os::Utf8ToUtf16(std::to_string(source)))
      .Number("downStatus", down_status)
      .Number("installStatus", install_status)
      .Text("msg", msg)
      .Ansi();
}
