// The shell-link file format: a fixed header, then (by the header's flags)
// an item-ID list, the link information, counted strings and extra-data
// blocks. Every offset read is checked against the bytes.
#include <cstring>
#include <optional>

#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/shell_link.h"
#include "platform/os/text.h"

namespace os {
namespace {

constexpr DWORD kHeaderSize = 0x4C;
constexpr DWORD kHasLinkTargetIdList = 0x1;
constexpr DWORD kHasLinkInfo = 0x2;
constexpr DWORD kHasName = 0x4;
constexpr DWORD kHasRelativePath = 0x8;
constexpr DWORD kHasWorkingDir = 0x10;
constexpr DWORD kHasArguments = 0x20;
constexpr DWORD kHasIconLocation = 0x40;
constexpr DWORD kIsUnicode = 0x80;
constexpr DWORD kHasExpString = 0x200;
constexpr DWORD kVolumeIdAndLocalBasePath = 0x1;
constexpr DWORD kEnvironmentBlockSignature = 0xA0000001;
constexpr std::size_t kEnvironmentBlockSize = 0x314;
constexpr BYTE kShellLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  std::size_t size() const { return data_.size(); }
  std::optional<DWORD> U32(std::size_t at) const {
    if (at > data_.size() || data_.size() - at < 4) return std::nullopt;
    DWORD v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<BYTE>(data_[at + i]);
    return v;
  }
  std::optional<WORD> U16(std::size_t at) const {
    if (at > data_.size() || data_.size() - at < 2) return std::nullopt;
    return static_cast<WORD>(static_cast<BYTE>(data_[at]) | (static_cast<BYTE>(data_[at + 1]) << 8));
  }
  // A zero-terminated ANSI text within [at, end).
  std::optional<std::u16string> Ansi(std::size_t at, std::size_t end) const {
    if (at >= end || end > data_.size()) return std::nullopt;
    std::size_t stop = data_.find('\0', at);
    if (stop == std::string_view::npos || stop >= end) return std::nullopt;
    return AnsiToUtf16(data_.substr(at, stop - at));
  }
  // A zero-terminated UTF-16LE text within [at, end), at most `max_units`.
  std::optional<std::u16string> Wide(std::size_t at, std::size_t end, std::size_t max_units = SIZE_MAX) const {
    if (end > data_.size()) return std::nullopt;
    std::u16string out;
    for (std::size_t p = at; p + 1 < end && out.size() < max_units; p += 2) {
      char16_t unit = *U16(p);
      if (unit == 0) return out;
      out.push_back(unit);
    }
    return std::nullopt;
  }

 private:
  std::string_view data_;
};

std::optional<std::u16string> LinkInfoPath(const Bytes& b, std::size_t at) {
  auto size = b.U32(at);
  auto header = b.U32(at + 4);
  auto flags = b.U32(at + 8);
  if (!size || !header || !flags || *size < 0x1C || *size > b.size() - at) return std::nullopt;
  if (!(*flags & kVolumeIdAndLocalBasePath)) return std::nullopt;
  std::size_t end = at + *size;
  std::optional<std::u16string> base, suffix;
  if (*header >= 0x24) {
    auto base_offset = b.U32(at + 0x1C);
    auto suffix_offset = b.U32(at + 0x20);
    if (base_offset && *base_offset) base = b.Wide(at + *base_offset, end);
    if (suffix_offset && *suffix_offset) suffix = b.Wide(at + *suffix_offset, end);
  }
  if (!base) {
    auto base_offset = b.U32(at + 0x10);
    auto suffix_offset = b.U32(at + 0x18);
    if (!base_offset) return std::nullopt;
    base = b.Ansi(at + *base_offset, end);
    if (suffix_offset && *suffix_offset) suffix = b.Ansi(at + *suffix_offset, end);
  }
  if (!base) return std::nullopt;
  return *base + suffix.value_or(u"");
}

std::u16string Expand(const std::u16string& text) {
  DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return text;
  std::u16string out(needed, u'\0');
  DWORD written = ExpandEnvironmentStringsW(text.c_str(), out.data(), needed);
  if (written == 0 || written > needed) return text;
  out.resize(written - 1);
  return out;
}

void PutU32(std::string& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU32At(std::string& out, std::size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::u16string ShellLinkTarget(std::string_view link_bytes) {
  Bytes b(link_bytes);
  if (b.U32(0) != kHeaderSize || link_bytes.size() < kHeaderSize ||
      std::memcmp(link_bytes.data() + 4, kShellLinkClsid, 16) != 0)
    return {};
  DWORD flags = *b.U32(0x14);
  std::size_t at = kHeaderSize;
  if (flags & kHasLinkTargetIdList) {
    auto list_size = b.U16(at);
    if (!list_size) return {};
    at += 2 + *list_size;
  }
  std::optional<std::u16string> info_path;
  if (flags & kHasLinkInfo) {
    auto info_size = b.U32(at);
    if (!info_size) return {};
    info_path = LinkInfoPath(b, at);
    at += *info_size;
  }
  // Counted strings: name, relative path, working folder, arguments, icon.
  std::size_t unit = (flags & kIsUnicode) ? 2 : 1;
  for (DWORD string_flag : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
    if (!(flags & string_flag)) continue;
    auto count = b.U16(at);
    if (!count) return info_path.value_or(u"");
    at += 2 + unit * *count;
  }
  // Extra data: the environment-variable block, when the link has one, names
  // the target with its environment strings unexpanded.
  while (flags & kHasExpString) {
    auto block_size = b.U32(at);
    auto signature = b.U32(at + 4);
    if (!block_size || *block_size < 8 || !signature || *block_size > b.size() - at) break;
    if (*signature == kEnvironmentBlockSignature && *block_size >= kEnvironmentBlockSize) {
      auto wide = b.Wide(at + 8 + 260, at + kEnvironmentBlockSize, 260);
      if (wide && !wide->empty()) return Expand(*wide);
      auto ansi = b.Ansi(at + 8, at + 8 + 260);
      if (ansi && !ansi->empty()) return Expand(*ansi);
    }
    at += *block_size;
  }
  return info_path.value_or(u"");
}

std::string MakeShellLink(std::u16string_view target) {
  std::string out;
  PutU32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kShellLinkClsid), 16);
  PutU32(out, kHasLinkInfo | kIsUnicode);
  PutU32(out, 0x20);                       // FILE_ATTRIBUTE_ARCHIVE
  out.append(3 * 8, '\0');                 // creation, access and write times
  PutU32(out, 0);                          // file size
  PutU32(out, 0);                          // icon index
  PutU32(out, 1);                          // SW_SHOWNORMAL
  out.append(2 + 2 + 4 + 4, '\0');         // hot key, reserved

  std::size_t info = out.size();
  constexpr DWORD kInfoHeader = 0x24;
  out.append(kInfoHeader, '\0');
  std::size_t volume = out.size() - info;
  PutU32(out, 0x11);  // volume id: size, fixed drive, no serial, empty label
  PutU32(out, 3);
  PutU32(out, 0);
  PutU32(out, 0x10);
  out.push_back('\0');
  std::size_t base = out.size() - info;
  out += Utf16ToAnsi(target);
  out.push_back('\0');
  std::size_t suffix = out.size() - info;
  out.push_back('\0');
  std::size_t base_unicode = out.size() - info;
  std::string wide = Utf16ToLeBytes(target);
  out += wide;
  out.append(2, '\0');
  std::size_t suffix_unicode = out.size() - info;
  out.append(2, '\0');
  PutU32At(out, info, static_cast<DWORD>(out.size() - info));
  PutU32At(out, info + 4, kInfoHeader);
  PutU32At(out, info + 8, kVolumeIdAndLocalBasePath);
  PutU32At(out, info + 0x0C, static_cast<DWORD>(volume));
  PutU32At(out, info + 0x10, static_cast<DWORD>(base));
  PutU32At(out, info + 0x14, 0);
  PutU32At(out, info + 0x18, static_cast<DWORD>(suffix));
  PutU32At(out, info + 0x1C, static_cast<DWORD>(base_unicode));
  PutU32At(out, info + 0x20, static_cast<DWORD>(suffix_unicode));
  PutU32(out, 0);  // no extra data
  return out;
}

bool WriteShellLink(std::u16string_view link_path, std::u16string_view target) {
  std::u16string folder(link_path.substr(0, link_path.find_last_of(u'\\') == std::u16string_view::npos
                                                  ? 0
                                                  : link_path.find_last_of(u'\\')));
  if (!folder.empty() && !CreateFolderTree(folder)) return false;
  return WriteFileAtomically(link_path, MakeShellLink(target));
}

}  // namespace os
