// Registry value data in the bytes Windows stores, and whole-value reads and
// writes on open keys, for the layer's own users of the registry (the `reg`
// command, the Windows Installer records).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/win_types.h"

namespace os {

// UTF-16LE with the terminating zero (REG_SZ, REG_EXPAND_SZ).
std::string RegStringBytes(std::u16string_view text);
// Each text with its zero, then one more zero (REG_MULTI_SZ).
std::string RegMultiStringBytes(const std::vector<std::u16string>& texts);
std::string RegDwordBytes(DWORD value);
std::string RegQwordBytes(ULONGLONG value);

// The text up to the first zero (an odd last byte is dropped).
std::u16string RegBytesToString(std::string_view bytes);
// The texts of REG_MULTI_SZ data, up to the empty one that ends the list.
std::vector<std::u16string> RegBytesToMultiString(std::string_view bytes);
// The UTF-16LE units of the data, zeros included.
std::u16string RegBytesToUnits(std::string_view bytes);
// The little-endian number in the first 4 or 8 bytes (missing bytes are 0).
DWORD RegBytesToDword(std::string_view bytes);
ULONGLONG RegBytesToQword(std::string_view bytes);

// A whole value, whatever its size.
LSTATUS RegReadValue(HKEY key, std::u16string_view name, DWORD& type, std::string& data);
LSTATUS RegWriteValue(HKEY key, std::u16string_view name, DWORD type, std::string_view data);
// A REG_SZ or REG_EXPAND_SZ value as text; ERROR_INVALID_DATATYPE for others.
LSTATUS RegReadString(HKEY key, std::u16string_view name, std::u16string& text);

}  // namespace os

#ifndef ERROR_INVALID_DATATYPE
#define ERROR_INVALID_DATATYPE 1804L
#endif
