#include "platform/os/registry_data.h"

#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace os {
namespace {

ULONGLONG LittleEndian(std::string_view bytes, std::size_t width) {
  ULONGLONG value = 0;
  for (std::size_t i = 0; i < width && i < bytes.size(); ++i)
    value |= static_cast<ULONGLONG>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

std::string LittleEndianBytes(ULONGLONG value, std::size_t width) {
  std::string bytes;
  for (std::size_t i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

std::string RegStringBytes(std::u16string_view text) {
  std::string bytes = Utf16ToLeBytes(text);
  bytes.append(2, '\0');
  return bytes;
}

std::string RegMultiStringBytes(const std::vector<std::u16string>& texts) {
  std::string bytes;
  for (const auto& text : texts) {
    bytes += Utf16ToLeBytes(text);
    bytes.append(2, '\0');
  }
  bytes.append(2, '\0');
  return bytes;
}

std::string RegDwordBytes(DWORD value) { return LittleEndianBytes(value, 4); }
std::string RegQwordBytes(ULONGLONG value) { return LittleEndianBytes(value, 8); }

std::u16string RegBytesToUnits(std::string_view bytes) { return LeBytesToUtf16(bytes); }

std::u16string RegBytesToString(std::string_view bytes) {
  std::u16string units = RegBytesToUnits(bytes);
  std::size_t zero = units.find(u'\0');
  if (zero != std::u16string::npos) units.resize(zero);
  return units;
}

std::vector<std::u16string> RegBytesToMultiString(std::string_view bytes) {
  std::u16string units = RegBytesToUnits(bytes);
  std::vector<std::u16string> texts;
  std::size_t start = 0;
  while (start < units.size()) {
    std::size_t zero = units.find(u'\0', start);
    if (zero == start) break;
    if (zero == std::u16string::npos) zero = units.size();
    texts.push_back(units.substr(start, zero - start));
    start = zero + 1;
  }
  return texts;
}

DWORD RegBytesToDword(std::string_view bytes) { return static_cast<DWORD>(LittleEndian(bytes, 4)); }
ULONGLONG RegBytesToQword(std::string_view bytes) { return LittleEndian(bytes, 8); }

LSTATUS RegReadValue(HKEY key, std::u16string_view name, DWORD& type, std::string& data) {
  return RegistryReadValue(key, name, type, data);
}

LSTATUS RegWriteValue(HKEY key, std::u16string_view name, DWORD type, std::string_view data) {
  std::u16string value_name(name);
  return RegSetValueExW(key, value_name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
}

LSTATUS RegReadString(HKEY key, std::u16string_view name, std::u16string& text) {
  DWORD type = 0;
  std::string data;
  LSTATUS status = RegReadValue(key, name, type, data);
  if (status != ERROR_SUCCESS) return status;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATATYPE;
  text = RegBytesToString(data);
  return ERROR_SUCCESS;
}

}  // namespace os
