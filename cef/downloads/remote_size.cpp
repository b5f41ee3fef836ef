#include "cef/downloads/remote_size.h"

#include <charconv>

#include "foundation/curlWarper.h"
#include "platform/log/log.h"
#include "platform/os/text.h"

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool FindContentLength(std::string_view headers, std::string& value) {
  std::string found;
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // Each response of a redirect chain opens with its status line; only the
    // last response describes the file.
    if (line.size() >= 5 && os::EqualsNoCaseAscii(line.substr(0, 5), "HTTP/")) {
      found.clear();
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    std::string_view text = Trim(line.substr(colon + 1));
    if (name.empty() || text.empty() || !os::EqualsNoCaseAscii(name, "content-length")) continue;
    if (text != "0") found = std::string(text);
  }
  if (found.empty()) return false;
  value = found;
  return true;
}

bool GetRemoteFileSize(const std::string& url, std::uint64_t& size) {
  CCurlWarper curl;
  curl.m_kind = kCurlHead;
  curl.m_url = url;
  curl.m_headers = curl_slist_append(curl.m_headers, "Content-Type: application/octet-stream");
  int result = curl.Perform();
  if (result != 0) {
    logkit::Info("取文件大小失败 url：{} code：{}", os::Utf16ToUtf8(os::AnsiToUtf16(url)), result);
    return false;
  }
  if (curl.m_response.empty()) {
    logkit::Info("取文件大小失败应答数据为空 url：{}", os::Utf16ToUtf8(os::AnsiToUtf16(url)));
    return false;
  }
  std::string value;
  if (!FindContentLength(curl.m_response, value)) {
    logkit::Info("取文件大小失败取header失败 url：{}", os::Utf16ToUtf8(os::AnsiToUtf16(url)));
    return false;
  }
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number == 0) {
    logkit::Info("取文件大小失败文件长度为0 url：{}", os::Utf16ToUtf8(os::AnsiToUtf16(url)));
    return false;
  }
  size = number;
  return true;
}
