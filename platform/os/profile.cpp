#include "platform/os/profile.h"

#include <sys/stat.h>

#include <charconv>
#include <optional>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/file_lock.h"
#include "platform/os/files.h"
#include "platform/os/ini_document.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "platform/os/win_buffers.h"

namespace {

std::u16string_view View(LPCWSTR text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

std::optional<std::string> IniHostPath(LPCWSTR file) {
  std::u16string_view name = View(file);
  if (name.empty()) return std::nullopt;
  if (name.find_first_of(u"\\/") == std::u16string_view::npos)
    return os::HostPath(os::JoinPath(u"C:\\Windows", name));
  return os::HostPath(name);
}

// The value of a key, or nothing when the file, section or key is missing.
std::optional<std::u16string> ReadValue(LPCWSTR section, LPCWSTR key, LPCWSTR file) {
  auto host = IniHostPath(file);
  std::string bytes;
  if (!host || !os::ReadWholeHostFile(*host, bytes)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  SetLastError(ERROR_SUCCESS);
  return os::IniDocument::Parse(bytes).Find(View(section), View(key));
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value,
                               LPWSTR buffer, DWORD size, LPCWSTR file) {
  if (!buffer || size == 0) return 0;
  if (!section || !key) {
    os::layer_log::Warn("profile: listing names of {} is not offered", os::Utf16ToUtf8(View(file)));
    buffer[0] = 0;
    return 0;
  }
  std::optional<std::u16string> value = ReadValue(section, key, file);
  if (!value) {
    std::u16string_view fallback = View(default_value);
    while (!fallback.empty() && fallback.back() == u' ') fallback.remove_suffix(1);
    value = std::u16string(fallback);
  }
  return os::CopyTruncated(*value, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT default_value, LPCWSTR file) {
  std::optional<std::u16string> value = ReadValue(section, key, file);
  if (!value || value->empty()) return static_cast<UINT>(default_value);
  std::string digits;
  std::size_t i = 0;
  if (i < value->size() && ((*value)[i] == u'-' || (*value)[i] == u'+')) {
    if ((*value)[i] == u'-') digits += '-';
    ++i;
  }
  for (; i < value->size() && (*value)[i] >= u'0' && (*value)[i] <= u'9'; ++i)
    digits += static_cast<char>((*value)[i]);
  long long number = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return static_cast<UINT>(static_cast<INT>(number));
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  std::string file_utf8 = os::Utf16ToUtf8(View(file));
  if (!section || !key || !value) {
    os::layer_log::Warn("profile: deleting from {} is not offered", file_utf8);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto host = IniHostPath(file);
  if (!host) {
    os::layer_log::Error("profile: {} names no file", file_utf8);
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st;
  if (::stat(host->c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))) {
    os::layer_log::Error("profile: {} is read-only", file_utf8);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  os::ExclusiveFileLock lock;
  std::string bytes;
  if (!lock.Acquire(*host) || !os::ReadWholeHostFile(*host, bytes)) {
    os::layer_log::Error("profile: cannot open {} (error {})", file_utf8, GetLastError());
    return FALSE;
  }
  os::IniDocument doc = os::IniDocument::Parse(bytes);
  doc.Set(View(section), View(key), View(value));
  std::string updated = doc.Serialize();
  // A key that reads back as something else (a name holding '=', starting
  // with ';' or '[', a section name holding ']') would be stored but never
  // found again: refuse it rather than report a write nobody can read.
  if (!os::IniDocument::Parse(updated).Find(View(section), View(key))) {
    os::layer_log::Error("profile: [{}] {} cannot be written to {} so that it reads back",
                  os::Utf16ToUtf8(View(section)), os::Utf16ToUtf8(View(key)), file_utf8);
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (updated != bytes && !os::WriteHostFileAtomically(*host, updated)) {
    os::layer_log::Error("profile: cannot write {} (error {})", file_utf8, GetLastError());
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
