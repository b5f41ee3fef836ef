// The text of an ini file with the profile API's rules for finding and
// replacing values. Lines that a change does not touch keep their bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

class IniDocument {
 public:
  // A file starting with FF FE is UTF-16LE; any other is ANSI text.
  static IniDocument Parse(std::string_view bytes);

  // The value of the first matching key in the first matching section (names
  // compared ignoring case): the text after the first '=', blanks trimmed, one
  // enclosing pair of double or single quotes removed.
  std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const;

  // Replaces the key's value in place, or appends the key at the end of its
  // section, or appends the section at the end of the file. New lines end in
  // CRLF.
  void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);

  // The file's bytes in the encoding it was read in.
  std::string Serialize() const;

 private:
  struct Line {
    std::u16string text;  // without its line end
    std::u16string eol;   // "\r\n", "\n", "\r" or "" for a last line without one
    std::string raw;      // the line's bytes as read, line end included
    bool changed = false;
  };
  enum class Kind { kOther, kSection, kKey };
  struct Parsed {
    Kind kind = Kind::kOther;
    std::u16string name;   // section or key name
    std::u16string value;  // key value, trimmed and unquoted
  };
  static Parsed Classify(std::u16string_view text);
  // Index of the first header line of `section`, or npos.
  std::size_t FindSection(std::u16string_view section) const;
  std::string Encode(std::u16string_view text) const;

  bool utf16_ = false;
  std::string bom_;
  std::vector<Line> lines_;
};

}  // namespace os
