#include "tools/reg/reg_values.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/registry_data.h"
#include "platform/os/text.h"

namespace regtool {
namespace {

struct TypeEntry {
  DWORD type;
  const char16_t* name;
  bool writable;
};

constexpr TypeEntry kTypes[] = {
    {REG_NONE, u"REG_NONE", true},
    {REG_SZ, u"REG_SZ", true},
    {REG_EXPAND_SZ, u"REG_EXPAND_SZ", true},
    {REG_BINARY, u"REG_BINARY", true},
    {REG_DWORD, u"REG_DWORD", true},
    {REG_DWORD, u"REG_DWORD_LITTLE_ENDIAN", true},
    {REG_DWORD_BIG_ENDIAN, u"REG_DWORD_BIG_ENDIAN", true},
    {REG_LINK, u"REG_LINK", false},
    {REG_MULTI_SZ, u"REG_MULTI_SZ", true},
    {REG_RESOURCE_LIST, u"REG_RESOURCE_LIST", false},
    {REG_FULL_RESOURCE_DESCRIPTOR, u"REG_FULL_RESOURCE_DESCRIPTOR", false},
    {REG_RESOURCE_REQUIREMENTS_LIST, u"REG_RESOURCE_REQUIREMENTS_LIST", false},
    {REG_QWORD, u"REG_QWORD", true},
    {REG_QWORD, u"REG_QWORD_LITTLE_ENDIAN", true},
};

// A number as reg takes it: decimal, or hexadecimal after "0x".
bool ParseNumber(std::u16string_view text, ULONGLONG max, ULONGLONG& value) {
  std::string narrow = os::Utf16ToUtf8(text);
  int base = 10;
  std::string_view digits = narrow;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && value <= max;
}

std::vector<std::u16string> SplitMulti(std::u16string_view text, std::optional<char16_t> separator) {
  std::vector<std::u16string> texts;
  if (text.empty()) return texts;
  std::u16string_view mark = separator ? std::u16string_view(&*separator, 1) : std::u16string_view(u"\\0");
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(mark, start);
    texts.emplace_back(text.substr(start, at == std::u16string_view::npos ? at : at - start));
    if (at == std::u16string_view::npos) break;
    start = at + mark.size();
  }
  // A separator at the very end ends the list, as reg.exe takes it.
  if (texts.size() > 1 && texts.back().empty()) texts.pop_back();
  return texts;
}

}  // namespace

std::optional<DWORD> TypeFromName(std::u16string_view name) {
  for (const TypeEntry& entry : kTypes)
    if (entry.writable && os::EqualsNoCase(name, entry.name)) return entry.type;
  return std::nullopt;
}

std::u16string TypeName(DWORD type) {
  for (const TypeEntry& entry : kTypes)
    if (entry.type == type) return entry.name;
  return os::Utf8ToUtf16(fmt::format("REG_UNKNOWN(0x{:x})", type));
}

bool DataFromText(DWORD type, std::u16string_view text, std::optional<char16_t> separator,
                  std::string& bytes, std::string& error) {
  ULONGLONG number = 0;
  switch (type) {
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
      if (!text.empty() && !ParseNumber(text, 0xFFFFFFFFull, number)) {
        error = "ERROR: Invalid value. A REG_DWORD takes a number from 0 to 4294967295.";
        return false;
      }
      bytes = os::RegDwordBytes(static_cast<DWORD>(number));
      if (type == REG_DWORD_BIG_ENDIAN) bytes = std::string(bytes.rbegin(), bytes.rend());
      return true;
    case REG_QWORD:
      // A negative decimal is taken in two's complement ("-1" is all ones).
      if (text.size() > 1 && text[0] == u'-' &&
          text.find_first_not_of(u"0123456789", 1) == std::u16string_view::npos &&
          ParseNumber(text.substr(1), 1ull << 63, number)) {
        bytes = os::RegQwordBytes(0 - number);
        return true;
      }
      if (!text.empty() && !ParseNumber(text, ~0ull, number)) {
        error = "ERROR: Invalid value. A REG_QWORD takes a number from -9223372036854775808 to 18446744073709551615.";
        return false;
      }
      bytes = os::RegQwordBytes(number);
      return true;
    case REG_BINARY: {
      // Pairs of hexadecimal digits; with an odd count the first digit
      // alone is the first byte.
      bytes.clear();
      for (std::size_t i = 0; i < text.size();) {
        bool single = i == 0 && text.size() % 2;
        int high = single ? 0 : os::HexDigitValue(text[i++]);
        int low = os::HexDigitValue(text[i++]);
        if (high < 0 || low < 0) {
          error = "ERROR: Invalid value. REG_BINARY data is made of hexadecimal digits.";
          return false;
        }
        bytes += static_cast<char>(high * 16 + low);
      }
      return true;
    }
    case REG_MULTI_SZ: {
      std::vector<std::u16string> texts = SplitMulti(text, separator);
      for (const auto& piece : texts) {
        if (piece.empty()) {
          error = "ERROR: Invalid value. A REG_MULTI_SZ cannot hold an empty text.";
          return false;
        }
      }
      bytes = os::RegMultiStringBytes(texts);
      return true;
    }
    default:
      bytes = os::RegStringBytes(text);
      return true;
  }
}

std::u16string DataForQuery(DWORD type, std::string_view bytes) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return os::RegBytesToString(bytes);
    case REG_MULTI_SZ: {
      std::u16string joined;
      for (const auto& text : os::RegBytesToMultiString(bytes)) {
        if (!joined.empty()) joined += u"\\0";
        joined += text;
      }
      return joined;
    }
    case REG_DWORD:
      return os::Utf8ToUtf16(fmt::format("0x{:x}", os::RegBytesToDword(bytes)));
    case REG_DWORD_BIG_ENDIAN: {
      std::string reversed(bytes.substr(0, 4));
      reversed = std::string(reversed.rbegin(), reversed.rend());
      return os::Utf8ToUtf16(fmt::format("0x{:x}", os::RegBytesToDword(reversed)));
    }
    case REG_QWORD:
      return os::Utf8ToUtf16(fmt::format("0x{:x}", os::RegBytesToQword(bytes)));
    default: {
      std::string hex;
      for (unsigned char byte : bytes) hex += fmt::format("{:02X}", byte);
      return os::Utf8ToUtf16(hex);
    }
  }
}

}  // namespace regtool
