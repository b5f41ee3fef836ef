#include "platform/os/registry_views.h"

#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace os::registry_views {
namespace {

bool Is(const std::u16string& name, std::u16string_view upper) { return EqualsNoCase(name, upper); }

// Classes keys that hold COM registrations, which differ between the views.
bool IsRedirectedClassKey(const std::u16string& name) {
  static const char16_t* const kRedirected[] = {u"CLSID", u"Interface", u"DirectShow",
                                                u"Media Type", u"MediaFoundation"};
  for (const char16_t* key : kRedirected)
    if (Is(name, key)) return true;
  return false;
}

std::size_t ClassesPoint(const std::vector<std::u16string>& path, std::size_t at) {
  return path.size() > at && IsRedirectedClassKey(path[at]) ? at : std::u16string::npos;
}

}  // namespace

LSTATUS SplitKeyPath(const char16_t* text, std::vector<std::u16string>& names) {
  names.clear();
  if (!text) return ERROR_SUCCESS;
  std::u16string_view rest(text);
  if (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
  if (rest.empty()) return ERROR_SUCCESS;
  std::size_t start = 0;
  while (true) {
    std::size_t end = rest.find(u'\\', start);
    std::u16string_view name = rest.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (name.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    names.emplace_back(name);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

View ViewOf(REGSAM access) {
  if (!RegistryHasViews()) return View::k64;
  return (access & KEY_WOW64_64KEY) ? View::k64 : View::k32;
}

std::size_t RedirectionPoint(Root root, const std::vector<std::u16string>& path) {
  constexpr std::size_t none = std::u16string::npos;
  switch (root) {
    case Root::kMachine:
      if (path.size() < 2 || !Is(path[0], u"SOFTWARE") || Is(path[1], kWow64Node)) return none;
      return Is(path[1], u"Classes") ? ClassesPoint(path, 2) : 1;
    case Root::kUser:
      if (path.size() < 3 || !Is(path[0], u"SOFTWARE") || !Is(path[1], u"Classes")) return none;
      return ClassesPoint(path, 2);
    case Root::kClasses:
      return ClassesPoint(path, 0);
    case Root::kUsers:
      return none;
  }
  return none;
}

std::vector<std::u16string> MapRelative(Root root, const std::vector<std::u16string>& base,
                                        const std::vector<std::u16string>& relative, View view) {
  std::vector<std::u16string> full = base;
  full.insert(full.end(), relative.begin(), relative.end());
  std::vector<std::u16string> below = relative;
  if (view != View::k32) return below;
  std::size_t point = RedirectionPoint(root, full);
  if (point == std::u16string::npos || point < base.size()) return below;
  below.insert(below.begin() + static_cast<std::ptrdiff_t>(point - base.size()), kWow64Node);
  return below;
}

}  // namespace os::registry_views
