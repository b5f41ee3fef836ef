// Registry reads shared by the scanner, the install judge and the residue scan.
#pragma once

#include <string>

#include "platform/os/win_types.h"

// A REG_SZ or REG_EXPAND_SZ value's text, cut at its first NUL (an expandable
// value is not expanded). False for a key that is not open, a missing value
// or any other type.
bool QueryRegStringValue(HKEY key, const char16_t* value_name, std::u16string& text);

// Splits "HKEY_LOCAL_MACHINE\<subkey>" or "HKEY_CURRENT_USER\<subkey>" (the
// root in any letter case) into its root and subkey. False for any other root
// or without a '\'.
bool SplitRootKeyPath(const std::u16string& key_path, HKEY& root, std::u16string& subkey);
// "HKEY_LOCAL_MACHINE\<subkey>" or "HKEY_CURRENT_USER\<subkey>" (the root in
// any letter case) opens for reading in the 32-bit view or else the 64-bit
// view. Any other root, or no '\', is false.
bool RegKeyExists(const std::u16string& key_path);
