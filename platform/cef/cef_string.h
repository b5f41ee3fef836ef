// Engine text: UTF-16 code units, as the program's wide text. Conversions to and
// from UTF-8 never fail (invalid input becomes U+FFFD), so every text handed to
// GLib, JavaScriptCore or WebKit from here is valid UTF-8.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

// A text field of a settings or cookie record; filled with the engine idiom
// `CefString(&settings.cache_path) = path`.
struct cef_string_t {
  std::u16string text;
};

class CefString {
 public:
  CefString() = default;
  CefString(const char* utf8);
  CefString(const std::string& utf8);
  CefString(std::string_view utf8);
  CefString(const char16_t* text);
  CefString(const std::u16string& text);
  CefString(std::u16string&& text);
  // Binds to a record field: assignments write into it.
  CefString(cef_string_t* field);
  CefString(const cef_string_t* field);

  CefString(const CefString& other);
  CefString& operator=(const CefString& other);
  CefString& operator=(const std::string& utf8) { FromString(utf8); return *this; }
  CefString& operator=(const char* utf8) { FromString(utf8); return *this; }
  CefString& operator=(const std::u16string& text) { FromString16(text); return *this; }

  void FromString(std::string_view utf8);
  void FromString16(std::u16string_view text);
  std::string ToString() const;
  std::u16string ToString16() const { return str(); }
  // wchar_t is 32 bits here; offered for completeness, the program uses UTF-16.
  std::wstring ToWString() const;

  bool empty() const { return str().empty(); }
  std::size_t length() const { return str().size(); }
  std::size_t size() const { return str().size(); }
  const char16_t* c_str() const { return str().c_str(); }
  void clear();

  int compare(const CefString& other) const { return str().compare(other.str()); }
  bool operator==(const CefString& other) const { return str() == other.str(); }
  bool operator<(const CefString& other) const { return str() < other.str(); }
  bool operator!=(const CefString& other) const { return !(*this == other); }

 private:
  const std::u16string& str() const { return bound_ ? bound_->text : own_; }
  std::u16string& mut() { return bound_ ? bound_->text : own_; }

  std::u16string own_;
  cef_string_t* bound_ = nullptr;
};
