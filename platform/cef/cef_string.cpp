#include "platform/cef/cef_string.h"

#include "platform/os/text.h"

CefString::CefString(const char* utf8) { FromString(utf8 ? utf8 : ""); }
CefString::CefString(const std::string& utf8) { FromString(utf8); }
CefString::CefString(std::string_view utf8) { FromString(utf8); }
CefString::CefString(const char16_t* text) : own_(text ? text : u"") {}
CefString::CefString(const std::u16string& text) : own_(text) {}
CefString::CefString(std::u16string&& text) : own_(std::move(text)) {}
CefString::CefString(cef_string_t* field) : bound_(field) {}
CefString::CefString(const cef_string_t* field) : own_(field ? field->text : u"") {}

// A copy owns its text: binding is a property of the one object that was made
// from a record field.
CefString::CefString(const CefString& other) : own_(other.str()) {}

CefString& CefString::operator=(const CefString& other) {
  if (this != &other) mut() = other.str();
  return *this;
}

void CefString::FromString(std::string_view utf8) { mut() = os::Utf8ToUtf16(utf8); }
void CefString::FromString16(std::u16string_view text) { mut() = std::u16string(text); }
std::string CefString::ToString() const { return os::Utf16ToUtf8(str()); }

std::wstring CefString::ToWString() const {
  std::wstring out;
  const std::u16string& s = str();
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

void CefString::clear() { mut().clear(); }
