#include "cef/installed/update_comparison.h"

#include <fmt/format.h>

#include <string>

#include "cef/installed/avoid_update_config.h"
#include "cef/installed/ignore_update_config.h"
#include "cef/installed/install_ravuzuz.h"
#include "cef/installed/json_read.h"
#include "foundation/PvJsonEx.h"
#include "platform/os/text.h"

namespace {

constexpr std::uint64_t kTooLarge = 9999;
constexpr std::uint64_t kForeignDigit = 8888;

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Decimal digits of other scripts (Arabic-Indic, Devanagari, full-width and
// the like) count as digits but cannot be read as numbers.
bool IsForeignDigit(char16_t c) {
  static constexpr char16_t kZeros[] = {0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66,
                                        0x0BE6, 0x0C66, 0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040,
                                        0x17E0, 0x1810, 0xFF10};
  for (char16_t zero : kZeros)
    if (c >= zero && c <= zero + 9) return true;
  return false;
}

constexpr char16_t kTextMembers[][16] = {u"logo", u"shortcomment", u"reg", u"version",
                                         u"name", u"displayName", u"displayVersion"};
constexpr char16_t kNumberMembers[][10] = {u"softid", u"status", u"versionid"};

}  // namespace

std::vector<std::uint64_t> SplitVersionNumbers(std::u16string_view version) {
  std::vector<std::uint64_t> numbers;
  std::size_t position = 0;
  std::size_t dot = version.find(u'.');
  while (position < version.size()) {
    char16_t c = version[position];
    if (!IsAsciiDigit(c) && !IsForeignDigit(c)) {
      ++position;
      continue;
    }
    std::size_t end = position;
    if (IsForeignDigit(c)) {
      numbers.push_back(kForeignDigit);
      end = position + 1;
    } else {
      std::size_t stop = (dot != std::u16string_view::npos && dot >= position) ? dot : version.size();
      std::uint64_t value = 0;
      bool overflow = false;
      while (end < stop && IsAsciiDigit(version[end])) {
        std::uint64_t digit = version[end] - u'0';
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        value = value * 10 + digit;
        ++end;
      }
      numbers.push_back(overflow ? kTooLarge : value);
    }
    // On to the next dot-separated part. A dot that lies behind the number
    // just read ("ver.2.0") is left behind: the position never moves back,
    // so no number is read twice.
    if (dot != std::u16string_view::npos && dot < position) dot = version.find(u'.', end);
    if (dot == std::u16string_view::npos) break;
    position = dot + 1;
    dot = version.find(u'.', position);
  }
  return numbers;
}

bool IsNewerVersion(std::u16string_view installed_version, std::u16string_view catalogue_version) {
  std::vector<std::uint64_t> installed = SplitVersionNumbers(installed_version);
  std::vector<std::uint64_t> catalogue = SplitVersionNumbers(catalogue_version);
  std::size_t shared = std::min(installed.size(), catalogue.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (installed[i] != catalogue[i]) return catalogue[i] > installed[i];
  return catalogue.size() > installed.size();
}

bool IsUpdateNeeded(std::int32_t softid, std::u16string_view installed_version,
                    std::u16string_view catalogue_version) {
  if (CAvoidUpdateConfigMgr::GetInstance()->IsExempt(softid)) return false;
  if (CIgnoreUpdateConfig::GetInstance()->IsIgnored(os::Utf8ToUtf16(fmt::format("{}", softid)), catalogue_version))
    return false;
  if (installed_version.empty() || catalogue_version.empty()) return false;
  return IsNewerVersion(installed_version, catalogue_version);
}

int CInstallRavuZuz::CountUpdates(const std::u16string& scan_result, bool build_list, std::u16string& list) {
  if (scan_result.empty()) return 0;
  PvJsonEx::Document result;
  if (!result.Parse(scan_result)) return 0;

  PvJsonEx::Document updates;
  unsigned count = 0;
  installed::ForEachElement(installed::MemberOf(result, u"softList"), [&](PvJsonEx::Value& entry) {
    auto softid = static_cast<std::int32_t>(installed::IntegerOf(entry, u"softid"));
    std::u16string installed_version = installed::TextOf(entry, u"displayVersion");
    for (char16_t& c : installed_version)
      if (c == u',') c = u'.';
    if (!IsUpdateNeeded(softid, installed_version, installed::TextOf(entry, u"version"))) return;
    if (build_list) {
      PvJsonEx::Handle copy = updates[u"softList"][count];
      for (const char16_t* member : kTextMembers) copy[member].SetString(installed::TextOf(entry, member));
      for (const char16_t* member : kNumberMembers)
        copy[member].SetInt(static_cast<std::int32_t>(installed::IntegerOf(entry, member)));
    }
    ++count;
  });
  if (build_list) list = count > 0 ? updates.Serialize() : std::u16string();
  return static_cast<int>(count);
}
