/*
 * Sorts a start's text into engine notice, download or page request, and prepares it for whoever
 * receives it. Classification is the shared step: the trimming and the first-instance text both go
 * through it, so they agree on what a text is. The functions keep no state, and page parsing falls
 * back to zeros for values it does not recognise.
 */
#include "cef/app/request_text.h"

#include <charconv>
#include <limits>

#include "foundation/handover.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/text.h"

namespace {

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

}  // namespace

bool IsDownloadRequest(std::u16string_view text) { return IsDownloadLink(text) || IsTorrentFilePath(text); }

bool IsEngineNotice(std::u16string_view text) {
  constexpr std::size_t kTaskIdLength = 16;
  // Sixteen digits, a space and one count digit make 18 characters, so the rest below has at least
  // two and front() is valid.
  if (text.size() < kTaskIdLength + 2) return false;
  for (std::size_t i = 0; i < kTaskIdLength; ++i)
    if (!IsHexDigit(text[i])) return false;
  // The engine's hook passes the task id, the number of files (any decimal
  // number: a torrent has many) and the first file's path.
  std::u16string_view rest = text.substr(kTaskIdLength);
  if (rest.front() != u' ') return false;
  // Counting starts after the space. For " 3 C:\a" it stops at 2, where the next space ends the
  // number; " 3x" fails there.
  std::size_t digits = 1;
  while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9') ++digits;
  return digits > 1 && (digits == rest.size() || rest[digits] == u' ');
}

RequestKind ClassifyRequest(std::u16string_view text) {
  if (IsEngineNotice(text)) return RequestKind::kEngineNotice;
  if (IsDownloadRequest(text)) return RequestKind::kDownload;
  return RequestKind::kPage;
}

std::u16string TrimDownloadRequest(std::u16string_view text) {
  if (ClassifyRequest(text) != RequestKind::kDownload) return std::u16string(text);
  std::u16string trimmed(text);
  if (trimmed.find(u"thunder:") != std::u16string::npos) trimmed.resize(trimmed.size() >= 2 ? trimmed.size() - 2 : 0);
  std::u16string unquoted;
  for (char16_t c : trimmed)
    if (c != u'"') unquoted.push_back(c);
  return unquoted;
}

std::u16string FirstInstanceText(std::u16string_view text) {
  if (ClassifyRequest(text) != RequestKind::kEngineNotice) return TrimDownloadRequest(text);
  logkit::Info("entry: the engine's notice \"{}\" is of an earlier run; ignored", os::Utf16ToUtf8(text));
  return {};
}

PageRequest ParsePageRequest(std::u16string_view text) {
  PageRequest request;
  std::u16string page = GetCmdLineParam(u"-page", text);
  if (page == u"uninstall") request.page_code = 1;
  else if (page == u"update") request.page_code = 2;
  else if (page == u"lbrclean_desk") request.page_code = 3;
  else if (page == u"popad") request.page_code = 4;

  std::u16string download = GetCmdLineParam(u"-download", text);
  if (!download.empty()) {
    std::string digits = os::Utf16ToUtf8(download);
    long long value = 0;
    // "12x" stops before its end and "-5" is below zero, so both are logged and leave the soft id
    // at 0.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Only a whole decimal number in the range of a soft id counts.
    if (error == std::errc() && end == digits.data() + digits.size() && value >= 0 &&
        value <= std::numeric_limits<int>::max())
      request.soft_id = value;
    else
      logkit::Warn("entry: the -download value \"{}\" is no soft id; 0 is used", digits);
  }
  return request;
}

bool SkipsPipeAndElevation(std::u16string_view command_line) {
  return command_line.find(u"runserver") != std::u16string_view::npos ||
         command_line.find(u"--no-sandbox") != std::u16string_view::npos;
}
