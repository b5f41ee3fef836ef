#include <fmt/format.h>

#include <optional>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/registry_data.h"
#include "platform/os/text.h"
#include "tools/reg/reg_file.h"
#include "tools/reg/reg_values.h"

namespace regtool {
namespace {

// UTF-16LE after its byte-order mark, UTF-8 after its own; anything else is
// in the ANSI code page, as Windows reads both versions of the format.
std::u16string Decode(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE)
    return os::RegBytesToUnits(bytes.substr(2));
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return os::Utf8ToUtf16(bytes.substr(3));
  return os::AnsiToUtf16(bytes);
}

std::vector<std::u16string> Lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(u'\n', start);
    std::u16string_view line = text.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsComment(std::u16string_view trimmed) {
  return !trimmed.empty() && (trimmed.front() == u';' || trimmed.front() == u'#');
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A quoted text starting at text[at] == '"'; `at` ends past the closing quote.
std::optional<std::u16string> Quoted(std::u16string_view text, std::size_t& at) {
  std::u16string out;
  for (++at; at < text.size(); ++at) {
    char16_t c = text[at];
    if (c == u'"') {
      ++at;
      return out;
    }
    if (c == u'\\' && at + 1 < text.size() && (text[at + 1] == u'\\' || text[at + 1] == u'"')) c = text[++at];
    out += c;
  }
  return std::nullopt;
}

// What follows a value's data: nothing, or a comment.
bool OnlyComment(std::u16string_view rest) {
  rest = Trim(rest);
  return rest.empty() || rest.front() == u';';
}

// Comma-separated bytes; a ';' ends them (a comment after the data).
std::optional<std::string> HexList(std::u16string_view text) {
  text = text.substr(0, text.find(u';'));
  std::string bytes;
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at == text.size()) return bytes;
    int value = 0, digits = 0;
    while (at < text.size() && digits < 2 && os::HexDigitValue(text[at]) >= 0) {
      value = value * 16 + os::HexDigitValue(text[at++]);
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    bytes += static_cast<char>(value);
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at == text.size()) return bytes;
    if (text[at] != u',') return std::nullopt;
    ++at;
  }
}

class Importer {
 public:
  Importer(REGSAM view) : view_(view) {}
  ~Importer() { CloseKey(); }

  bool Run(const std::vector<std::u16string>& lines, std::string& error) {
    std::size_t i = 0;
    while (i < lines.size() && Trim(lines[i]).empty()) ++i;
    if (i < lines.size() && Trim(lines[i]) == kRegFile4Header) {
      ansi_strings_ = true;
    } else if (i == lines.size() || Trim(lines[i]) != kRegFileHeader) {
      error = "ERROR: The specified file is not a registry script.";
      return false;
    }
    for (++i; i < lines.size(); ++i) {
      line_number_ = i + 1;
      std::u16string_view line = Trim(lines[i]);
      if (line.empty() || IsComment(line)) continue;
      std::u16string joined;
      if (line.front() != u'[' && IsHexLine(line)) {
        // Hexadecimal data continues after a trailing '\' on the next line
        // that is neither blank nor a comment; the file may end instead.
        joined = line;
        while (!joined.empty() && joined.back() == u'\\') {
          joined.pop_back();
          while (i + 1 < lines.size() && (Trim(lines[i + 1]).empty() || IsComment(Trim(lines[i + 1])))) ++i;
          if (i + 1 == lines.size()) break;
          joined += Trim(lines[++i]);
        }
        line = joined;
      }
      std::string problem = line.front() == u'[' ? KeyLine(line) : ValueLine(line);
      if (!problem.empty()) {
        error = fmt::format("ERROR: Line {}: {}", line_number_, problem);
        return false;
      }
    }
    return true;
  }

 private:
  static bool IsHexLine(std::u16string_view line) {
    std::size_t at = 0;
    if (line.front() == u'"') {
      if (!Quoted(line, at)) return false;
    } else {
      at = 1;
    }
    std::u16string_view rest = Trim(line.substr(std::min(at, line.size())));
    if (rest.empty() || rest.front() != u'=') return false;
    rest = Trim(rest.substr(1));
    return rest.substr(0, 3) == u"hex";
  }

  // Expandable and multiple texts as stored: the older format writes them in
  // the ANSI code page; each ends with its terminator even where the file
  // leaves it out.
  std::string StringData(DWORD type, std::string bytes) const {
    if (type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return bytes;
    if (ansi_strings_) bytes = os::Utf16ToLeBytes(os::AnsiToUtf16(bytes));
    if (bytes.empty() || bytes.size() % 2) return bytes;
    std::size_t zeros = 0;  // zero units at the end, at most the two a list needs
    while (zeros < 2 && bytes.size() >= 2 * (zeros + 1) && bytes[bytes.size() - 2 * zeros - 1] == '\0' &&
           bytes[bytes.size() - 2 * zeros - 2] == '\0')
      ++zeros;
    // A list ends with an empty text, unless it is the empty list (one zero).
    bool empty_list = bytes.size() == 2 && zeros == 1;
    std::size_t wanted = type == REG_MULTI_SZ && !empty_list ? 2 : 1;
    if (zeros < wanted) bytes.append(2 * (wanted - zeros), '\0');
    return bytes;
  }

  void CloseKey() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

  std::string KeyLine(std::u16string_view line) {
    CloseKey();
    std::size_t close = line.rfind(u']');
    if (close == std::u16string_view::npos) return "a key name lacks its closing ']'";
    std::u16string_view text = line.substr(1, close - 1);
    bool remove = !text.empty() && text.front() == u'-';
    if (remove) text.remove_prefix(1);
    std::optional<KeyName> name = ParseKeyName(text);
    if (!name) return "\"" + os::Utf16ToUtf8(text) + "\" is not a key name";
    if (remove) return DeleteTree(*name);
    LSTATUS status = RegCreateKeyExW(name->root, name->sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS | view_, nullptr, &key_, nullptr);
    if (status != ERROR_SUCCESS) {
      key_ = nullptr;
      return fmt::format("cannot create {} (error {})", os::Utf16ToUtf8(name->Full()), status);
    }
    return {};
  }

  std::string DeleteTree(const KeyName& name) {
    if (name.sub_key.empty()) return "a root key cannot be deleted";
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(name.root, name.sub_key.c_str(), 0, KEY_ALL_ACCESS | view_, &key);
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status == ERROR_SUCCESS) {
      status = RegDeleteTreeW(key, nullptr);
      RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS) status = RegDeleteKeyExW(name.root, name.sub_key.c_str(), view_, 0);
    if (status != ERROR_SUCCESS)
      return fmt::format("cannot delete {} (error {})", os::Utf16ToUtf8(name.Full()), status);
    return {};
  }

  std::string ValueLine(std::u16string_view line) {
    std::u16string name;
    std::size_t at = 0;
    if (line.front() == u'@') {
      at = 1;
    } else if (line.front() == u'"') {
      std::optional<std::u16string> quoted = Quoted(line, at);
      if (!quoted) return "a value name lacks its closing quote";
      name = *quoted;
    } else {
      return "the line is neither a key nor a value";
    }
    std::u16string_view rest = Trim(line.substr(at));
    if (rest.empty() || rest.front() != u'=') return "'=' is missing after the value name";
    rest = Trim(rest.substr(1));
    if (!key_) return "a value comes before any key";

    DWORD type = REG_SZ;
    std::string data;
    if (rest.substr(0, 1) == u"-" && OnlyComment(rest.substr(1))) {
      LSTATUS status = RegDeleteValueW(key_, name.c_str());
      if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return {};
      return fmt::format("cannot delete a value (error {})", status);
    }
    if (!rest.empty() && rest.front() == u'"') {
      std::size_t end = 0;
      std::optional<std::u16string> text = Quoted(rest, end);
      if (!text || !OnlyComment(rest.substr(end))) return "a text value is not quoted properly";
      data = os::RegStringBytes(*text);
    } else if (rest.substr(0, 6) == u"dword:") {
      std::u16string_view digits = Trim(rest.substr(6));
      digits = Trim(digits.substr(0, digits.find(u';')));
      if (digits.empty() || digits.size() > 8) return "dword: takes 1 to 8 hexadecimal digits";
      DWORD value = 0;
      for (char16_t c : digits) {
        if (os::HexDigitValue(c) < 0) return "dword: takes 1 to 8 hexadecimal digits";
        value = value * 16 + static_cast<DWORD>(os::HexDigitValue(c));
      }
      type = REG_DWORD;
      data = os::RegDwordBytes(value);
    } else if (rest.substr(0, 3) == u"hex") {
      std::u16string_view form = rest.substr(3);
      type = REG_BINARY;
      if (!form.empty() && form.front() == u'(') {
        std::size_t close = form.find(u')');
        if (close == std::u16string_view::npos || close == 1 || close > 9) return "hex(...) names no type";
        type = 0;
        for (char16_t c : form.substr(1, close - 1)) {
          if (os::HexDigitValue(c) < 0) return "hex(...) names no type";
          type = type * 16 + static_cast<DWORD>(os::HexDigitValue(c));
        }
        form.remove_prefix(close + 1);
      }
      if (form.empty() || form.front() != u':') return "':' is missing after hex";
      std::optional<std::string> bytes = HexList(form.substr(1));
      if (!bytes) return "hexadecimal data is malformed";
      data = StringData(type, *bytes);
    } else {
      return "the value's data is in no known form";
    }
    LSTATUS status = os::RegWriteValue(key_, name, type, data);
    if (status != ERROR_SUCCESS) return fmt::format("cannot write a value (error {})", status);
    return {};
  }

  REGSAM view_;
  bool ansi_strings_ = false;  // a "REGEDIT4" file
  HKEY key_ = nullptr;
  std::size_t line_number_ = 0;
};

}  // namespace

bool ImportRegFile(std::string_view bytes, REGSAM view, std::string& error) {
  os::RegistryBatch batch;
  Importer importer(view);
  if (!importer.Run(Lines(Decode(bytes)), error)) return false;
  LSTATUS status = batch.Commit();
  if (status != ERROR_SUCCESS) {
    error = fmt::format("ERROR: Error accessing the registry (error {}).", status);
    return false;
  }
  return true;
}

}  // namespace regtool
