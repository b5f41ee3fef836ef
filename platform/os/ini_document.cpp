#include "platform/os/ini_document.h"

#include "platform/os/text.h"

namespace os {
namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::u16string_view Unquote(std::u16string_view s) {
  if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  doc.utf16_ = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
               static_cast<unsigned char>(bytes[1]) == 0xFE;
  // Lines are split on the raw bytes so that untouched lines are written back
  // unchanged. A line ends at a line feed or, as Windows reads such files, at
  // a carriage return that no line feed follows. Neither byte occurs inside a
  // double-byte character of the ANSI code pages in use, and in UTF-16LE they
  // are the units 0A 00 and 0D 00.
  std::size_t unit = doc.utf16_ ? 2 : 1;
  std::size_t start = doc.utf16_ ? 2 : 0;
  doc.bom_ = std::string(bytes.substr(0, start));
  auto unit_is = [&](std::size_t at, char c) {
    return at + unit <= bytes.size() && bytes[at] == c && (unit == 1 || bytes[at + 1] == 0);
  };
  while (start < bytes.size()) {
    std::size_t end = start;
    for (;;) {
      if (end + unit > bytes.size()) {
        end = bytes.size();
        break;
      }
      bool line_end = unit_is(end, '\n') || (unit_is(end, '\r') && !unit_is(end + unit, '\n'));
      end += unit;
      if (line_end) break;
    }
    Line line;
    line.raw = std::string(bytes.substr(start, end - start));
    std::u16string text = doc.utf16_ ? LeBytesToUtf16(line.raw) : AnsiToUtf16(line.raw);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) {
      line.eol.insert(line.eol.begin(), text.back());
      text.pop_back();
    }
    line.text = std::move(text);
    doc.lines_.push_back(std::move(line));
    start = end;
  }
  return doc;
}

IniDocument::Parsed IniDocument::Classify(std::u16string_view text) {
  Parsed parsed;
  std::u16string_view line = Trim(text);
  if (line.empty() || line.front() == u';') return parsed;
  if (line.front() == u'[') {
    auto close = line.find(u']');
    parsed.kind = Kind::kSection;
    parsed.name = std::u16string(Trim(line.substr(1, close == npos ? npos : close - 1)));
    return parsed;
  }
  auto eq = line.find(u'=');
  if (eq == npos) return parsed;
  parsed.kind = Kind::kKey;
  parsed.name = std::u16string(Trim(line.substr(0, eq)));
  parsed.value = std::u16string(Unquote(Trim(line.substr(eq + 1))));
  return parsed;
}

std::size_t IniDocument::FindSection(std::u16string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Parsed p = Classify(lines_[i].text);
    if (p.kind == Kind::kSection && EqualsNoCase(p.name, Trim(section))) return i;
  }
  return npos;
}

std::optional<std::u16string> IniDocument::Find(std::u16string_view section,
                                                std::u16string_view key) const {
  std::size_t header = FindSection(section);
  if (header == npos) return std::nullopt;
  for (std::size_t i = header + 1; i < lines_.size(); ++i) {
    Parsed p = Classify(lines_[i].text);
    if (p.kind == Kind::kSection) break;
    if (p.kind == Kind::kKey && EqualsNoCase(p.name, Trim(key))) return p.value;
  }
  return std::nullopt;
}

void IniDocument::Set(std::u16string_view section, std::u16string_view key,
                      std::u16string_view value) {
  auto make_line = [](std::u16string text) {
    Line line;
    line.text = std::move(text);
    line.eol = u"\r\n";
    line.changed = true;
    return line;
  };
  auto end_line = [this](std::size_t index) {
    if (lines_[index].eol.empty() && !lines_[index].raw.empty()) {
      lines_[index].eol = u"\r\n";
      lines_[index].changed = true;
    }
  };
  std::u16string key_text(Trim(key));
  std::size_t header = FindSection(section);
  if (header == npos) {
    if (!lines_.empty()) end_line(lines_.size() - 1);
    lines_.push_back(make_line(u"[" + std::u16string(Trim(section)) + u"]"));
    lines_.push_back(make_line(key_text + u"=" + std::u16string(value)));
    return;
  }
  std::size_t last = header;  // the section's last line that is not blank
  for (std::size_t i = header + 1; i < lines_.size(); ++i) {
    Parsed p = Classify(lines_[i].text);
    if (p.kind == Kind::kSection) break;
    if (p.kind == Kind::kKey && EqualsNoCase(p.name, key_text)) {
      lines_[i].text = p.name + u"=" + std::u16string(value);
      lines_[i].changed = true;
      return;
    }
    if (!Trim(lines_[i].text).empty()) last = i;
  }
  end_line(last);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1),
                make_line(key_text + u"=" + std::u16string(value)));
}

std::string IniDocument::Encode(std::u16string_view text) const {
  return utf16_ ? Utf16ToLeBytes(text) : Utf16ToAnsi(text);
}

std::string IniDocument::Serialize() const {
  std::string out = bom_;
  for (const Line& line : lines_) out += line.changed ? Encode(line.text + line.eol) : line.raw;
  return out;
}

}  // namespace os
