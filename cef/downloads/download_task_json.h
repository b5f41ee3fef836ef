// Reading the task JSON a catalogue page starts a download with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/PvJsonEx.h"

struct DownloadTaskFields {
  int softid = 0;
  std::u16string file_name;
  std::u16string soft_name;
  std::u16string download_url;
  std::u16string logo_url;
  std::u16string param;
};

// Parses `json` into `document` and reads the fields; false when the text is
// empty or does not parse. Missing members, or members of another kind, read
// as empty text and 0.
bool ReadDownloadTask(std::u16string_view json, PvJsonEx::Document& document, DownloadTaskFields& fields);

// The low 32 bits of a 32- or 64-bit integer; any other kind is 0.
int JsonInt32(const PvJsonEx::Handle& value);
// A string's text; any other kind is empty.
std::u16string JsonText(const PvJsonEx::Handle& value);
// The member `key` of an object root without creating it (an invalid handle
// when the root is no object or lacks it).
PvJsonEx::Handle FindMember(const PvJsonEx::Document& document, std::u16string_view key);

// A valid plain Windows file name, so that it stays inside the folder it is
// appended to and names a file there: not empty; none of < > : " / \ | ? *
// and no control character; no trailing dot or blank (which also keeps out
// "." and ".."); not a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9), with
// or without an extension.
bool IsPlainFileName(std::u16string_view name);
