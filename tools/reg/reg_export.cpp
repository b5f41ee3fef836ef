#include <fmt/format.h>

#include "platform/os/registry.h"
#include "platform/os/registry_data.h"
#include "platform/os/text.h"
#include "tools/reg/reg_file.h"

namespace regtool {
namespace {

// A line of hexadecimal data wraps before it would pass 80 characters,
// continuing indented by two spaces, as the registry editor writes it.
constexpr std::size_t kWrapColumn = 77;

std::u16string Escape(std::u16string_view text) {
  std::u16string escaped;
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') escaped += u'\\';
    escaped += c;
  }
  return escaped;
}

// REG_SZ data that a quoted text gives back byte for byte.
bool IsPlainString(DWORD type, std::string_view data) {
  if (type != REG_SZ || data.size() < 2 || data.size() % 2) return false;
  std::u16string units = os::RegBytesToUnits(data);
  if (units.back() != u'\0') return false;
  units.pop_back();
  return units.find_first_of(std::u16string_view(u"\0\r\n", 3)) == std::u16string::npos;
}

void AppendHex(std::u16string& line, std::string_view data) {
  std::size_t column = line.size();
  for (std::size_t i = 0; i < data.size(); ++i) {
    line += os::Utf8ToUtf16(fmt::format("{:02x}", static_cast<unsigned char>(data[i])));
    if (i + 1 == data.size()) break;
    line += u',';
    column += 3;
    if (column >= kWrapColumn) {
      line += u"\\\r\n  ";
      column = 2;
    }
  }
}

std::u16string ValueLine(const std::u16string& name, DWORD type, std::string_view data) {
  std::u16string line = name.empty() ? u"@=" : u"\"" + Escape(name) + u"\"=";
  if (IsPlainString(type, data)) {
    line += u"\"" + Escape(os::RegBytesToString(data)) + u"\"";
  } else if (type == REG_DWORD && data.size() == 4) {
    line += os::Utf8ToUtf16(fmt::format("dword:{:08x}", os::RegBytesToDword(data)));
  } else {
    line += type == REG_BINARY ? std::u16string(u"hex:")
                               : os::Utf8ToUtf16(fmt::format("hex({:x}):", type));
    AppendHex(line, data);
  }
  return line + u"\r\n";
}

LSTATUS ExportTree(HKEY key, const std::u16string& full_name, REGSAM view, std::u16string& text) {
  text += u"\r\n[" + full_name + u"]\r\n";
  for (DWORD index = 0;; ++index) {
    DWORD name_chars = 0, data_bytes = 0;
    LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &name_chars, &data_bytes, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return status;
    std::u16string name(name_chars + 1, u'\0');
    std::string data(data_bytes, '\0');
    DWORD type = 0;
    name_chars += 1;
    status = RegEnumValueW(key, index, name.data(), &name_chars, nullptr, &type,
                           reinterpret_cast<BYTE*>(data.data()), &data_bytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    name.resize(name_chars);
    data.resize(data_bytes);
    text += ValueLine(name, type, data);
  }
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    DWORD chars = 256;
    LSTATUS status = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    HKEY child = nullptr;
    status = RegOpenKeyExW(key, name, 0, KEY_READ | view, &child);
    if (status != ERROR_SUCCESS) return status;
    status = ExportTree(child, full_name + u"\\" + std::u16string(name, chars), view, text);
    RegCloseKey(child);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS ExportKey(const KeyName& name, REGSAM view, std::u16string& text) {
  // One transaction, so that the file shows one moment of the registry.
  os::RegistryBatch snapshot;
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(name.root, name.sub_key.c_str(), 0, KEY_READ | view, &key);
  if (status != ERROR_SUCCESS) return status;
  text = kRegFileHeader;
  text += u"\r\n";
  status = ExportTree(key, name.Full(), view, text);
  RegCloseKey(key);
  text += u"\r\n";
  return status;
}

std::string EncodeRegFile(std::u16string_view text) {
  return "\xFF\xFE" + os::Utf16ToLeBytes(text);
}

}  // namespace regtool
