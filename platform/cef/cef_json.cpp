#include "platform/cef/cef_json.h"

#include "platform/os/text.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace {

constexpr int kMaxDepth = 200;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  CefRefPtr<CefValue> Run() {
    CefRefPtr<CefValue> v = Value(0);
    if (!v) return nullptr;
    SkipSpace();
    return pos_ == s_.size() ? v : nullptr;
  }

 private:
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }
  bool Literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  CefRefPtr<CefValue> Value(int depth) {
    if (depth > kMaxDepth) return nullptr;
    SkipSpace();
    if (pos_ >= s_.size()) return nullptr;
    CefRefPtr<CefValue> v = CefValue::Create();
    char c = s_[pos_];
    if (c == '{') return Object(depth);
    if (c == '[') return Array(depth);
    if (c == '"') {
      std::string text;
      if (!String(text)) return nullptr;
      v->SetString(CefString(text));
      return v;
    }
    if (Literal("true")) { v->SetBool(true); return v; }
    if (Literal("false")) { v->SetBool(false); return v; }
    if (Literal("null")) { v->SetNull(); return v; }
    return Number();
  }

  CefRefPtr<CefValue> Number() {
    std::size_t start = pos_;
    bool integral = true;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    if (pos_ >= s_.size()) return nullptr;
    if (s_[pos_] == '0') {
      ++pos_;
    } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
      while (pos_ < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    } else {
      return nullptr;
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      ++pos_;
      std::size_t digits = pos_;
      while (pos_ < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (pos_ == digits) return nullptr;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      std::size_t digits = pos_;
      while (pos_ < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (pos_ == digits) return nullptr;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + pos_;
    CefRefPtr<CefValue> v = CefValue::Create();
    if (integral) {
      int n = 0;
      auto [p, ec] = std::from_chars(first, last, n);
      if (ec == std::errc() && p == last) {
        v->SetInt(n);
        return v;
      }
    }
    double d = 0;
    auto [p, ec] = std::from_chars(first, last, d);
    if (p != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) return nullptr;
    if (!std::isfinite(d)) return nullptr;
    v->SetDouble(d);
    return v;
  }

  bool Hex4(unsigned& out) {
    if (pos_ + 4 > s_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = os::HexDigitValue(static_cast<unsigned char>(s_[pos_++]));
      if (digit < 0) return false;
      out = (out << 4) | static_cast<unsigned>(digit);
    }
    return true;
  }

  // One UTF-8 sequence, checked (no overlongs, no surrogates, at most U+10FFFF).
  bool Utf8Char(std::string& out) {
    auto b0 = static_cast<unsigned char>(s_[pos_]);
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
    if (extra < 0 || b0 > 0xF4 || pos_ + static_cast<std::size_t>(extra) >= s_.size()) return false;
    unsigned cp = b0 & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
      auto b = static_cast<unsigned char>(s_[pos_ + static_cast<std::size_t>(i)]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.append(s_.substr(pos_, static_cast<std::size_t>(extra) + 1));
    pos_ += static_cast<std::size_t>(extra) + 1;
    return true;
  }

  bool String(std::string& out) {
    ++pos_;  // opening quote
    while (pos_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!Utf8Char(out)) return false;
        continue;
      }
      ++pos_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          os::AppendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  CefRefPtr<CefValue> Object(int depth) {
    ++pos_;
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
    } else {
      for (;;) {
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '"') return nullptr;
        std::string key;
        if (!String(key)) return nullptr;
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != ':') return nullptr;
        ++pos_;
        CefRefPtr<CefValue> v = Value(depth + 1);
        if (!v) return nullptr;
        dict->SetValue(CefString(key), v);
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
        if (pos_ < s_.size() && s_[pos_] == '}') { ++pos_; break; }
        return nullptr;
      }
    }
    CefRefPtr<CefValue> v = CefValue::Create();
    v->SetDictionary(dict);
    return v;
  }

  CefRefPtr<CefValue> Array(int depth) {
    ++pos_;
    CefRefPtr<CefListValue> list = CefListValue::Create();
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
    } else {
      for (;;) {
        CefRefPtr<CefValue> v = Value(depth + 1);
        if (!v) return nullptr;
        list->SetValue(list->GetSize(), v);
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
        if (pos_ < s_.size() && s_[pos_] == ']') { ++pos_; break; }
        return nullptr;
      }
    }
    CefRefPtr<CefValue> v = CefValue::Create();
    v->SetList(list);
    return v;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

void WriteString(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '<': out += "\\u003C"; continue;
      default: break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

bool Write(std::string& out, const CefRefPtr<CefValue>& value) {
  switch (value->GetType()) {
    case VTYPE_NULL: out += "null"; return true;
    case VTYPE_BOOL: out += value->GetBool() ? "true" : "false"; return true;
    case VTYPE_INT: out += std::to_string(value->GetInt()); return true;
    case VTYPE_DOUBLE: {
      double d = value->GetDouble();
      if (!std::isfinite(d)) return false;
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), d);
      if (ec != std::errc()) return false;
      std::string_view text(buf, static_cast<std::size_t>(end - buf));
      out += text;
      if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
      return true;
    }
    case VTYPE_STRING: WriteString(out, value->GetString().ToString()); return true;
    case VTYPE_LIST: {
      auto list = value->GetList();
      out += '[';
      for (std::size_t i = 0; i < list->GetSize(); ++i) {
        if (i) out += ',';
        if (!Write(out, list->GetValue(i))) return false;
      }
      out += ']';
      return true;
    }
    case VTYPE_DICTIONARY: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value->GetDictionary()->items()) {
        if (!first) out += ',';
        first = false;
        WriteString(out, key);
        out += ':';
        if (!Write(out, item)) return false;
      }
      out += '}';
      return true;
    }
    default: return false;
  }
}

}  // namespace

CefRefPtr<CefValue> CefParseJSON(const void* json, std::size_t size, cef_json_parser_options_t) {
  if (!json) return nullptr;
  return Parser(std::string_view(static_cast<const char*>(json), size)).Run();
}

CefRefPtr<CefValue> CefParseJSON(const CefString& json, cef_json_parser_options_t options) {
  std::string text = json.ToString();
  return CefParseJSON(text.data(), text.size(), options);
}

CefString CefWriteJSON(CefRefPtr<CefValue> value, cef_json_writer_options_t) {
  std::string out;
  if (!value || !Write(out, value)) return CefString();
  return CefString(out);
}
