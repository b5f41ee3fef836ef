#include "foundation/string_utils.h"

#include <fmt/format.h>

#include "platform/os/text.h"

namespace {

template <typename Char>
bool IsTrimmed(Char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename String>
void TrimEnds(String& text) {
  std::size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  text = text.substr(begin, end - begin);
}

template <typename String, typename View, typename Char>
void SplitTrim(View text, Char delimiter, std::vector<String>& pieces) {
  pieces.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(delimiter, start);
    String piece(text.substr(start, at == View::npos ? View::npos : at - start));
    TrimEnds(piece);
    if (at == View::npos) {
      if (!(pieces.empty() && piece.empty())) pieces.push_back(std::move(piece));
      return;
    }
    pieces.push_back(std::move(piece));
    start = at + 1;
  }
}

}  // namespace

void TrimW(std::u16string& text) { TrimEnds(text); }
void Trim(std::string& text) { TrimEnds(text); }

void SplitTrimW(std::u16string_view text, char16_t delimiter, std::vector<std::u16string>& pieces) {
  SplitTrim(text, delimiter, pieces);
}

void SplitTrimBySemicolon(std::string_view text, std::vector<std::string>& pieces) {
  SplitTrim(text, ';', pieces);
}

std::vector<std::u16string> SplitByDelimiters(std::u16string_view text, std::u16string_view delimiters) {
  std::vector<std::u16string> tokens;
  std::size_t start = text.find_first_not_of(delimiters);
  while (start != std::u16string_view::npos) {
    std::size_t end = text.find_first_of(delimiters, start);
    tokens.emplace_back(text.substr(start, end == std::u16string_view::npos ? end : end - start));
    start = end == std::u16string_view::npos ? end : text.find_first_not_of(delimiters, end);
  }
  return tokens;
}

std::u16string FormatByteSize(std::uint64_t bytes) {
  if (bytes == 0) return u"0KB";
  if (bytes < 1000) return os::Utf8ToUtf16(fmt::format("{}B", bytes));
  const char* unit = "KB";
  float divisor = 1024.0f;
  if (bytes >= 1000000000ull) {
    unit = "GB";
    divisor = 1073741824.0f;
  } else if (bytes >= 1000000ull) {
    unit = "MB";
    divisor = 1048576.0f;
  }
  // Single precision, as the sizes in the lists have always been computed.
  const float value = static_cast<float>(bytes) / divisor;
  const auto tenths = static_cast<long long>(value * 10.0f);
  std::string text;
  if (value < 100.0f)
    text = fmt::format("{:.1f}{}", static_cast<float>(tenths) / 10.0f, unit);
  else
    text = fmt::format("{}{}", static_cast<long long>(value) + (tenths % 10 != 0 ? 1 : 0), unit);
  return os::Utf8ToUtf16(text);
}

std::string Utf8ToAnsi(std::string_view utf8) { return os::Utf16ToAnsi(os::Utf8ToUtf16(utf8)); }

std::u16string GetCmdLineParam(std::u16string_view name, std::u16string_view command_line) {
  if (name.empty()) return std::u16string();
  const std::size_t at = command_line.find(name);
  if (at == std::u16string_view::npos) return std::u16string();
  const std::size_t next = command_line.find(u'-', at + 1);
  std::u16string_view piece =
      command_line.substr(at, next == std::u16string_view::npos ? next : next - at);
  // Each cut starts after its mark; an absent mark leaves the text as it is.
  for (std::u16string_view mark : {name, std::u16string_view(u"="), std::u16string_view(u"\"")}) {
    std::size_t found = piece.find(mark);
    if (found != std::u16string_view::npos) piece.remove_prefix(found + mark.size());
  }
  if (piece.find(u' ') != std::u16string_view::npos) piece.remove_suffix(1);
  if (piece.find(u" \"") != std::u16string_view::npos) piece.remove_suffix(2);
  return std::u16string(piece);
}
