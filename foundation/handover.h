// A second start hands its request to the running instance through one of
// two small named shared-memory blocks and a sent window message.
//
// Each block is 256 bytes: a zero-terminated text in the ANSI code page, at
// most 255 bytes. A block is empty when its first byte is 0; the reader
// empties it. The writer creates the block; the running instance only opens
// blocks that exist.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/win_types.h"

inline constexpr UINT UM_HANDOVER_SHARED_MEMORY = 1152;
inline constexpr UINT UM_OPEN_PAGE = 1143;
inline constexpr char16_t kUrlSharedMemory[] = u"UrlSharedMemory";
inline constexpr char16_t kGidSharedMemory[] = u"GidSharedMemory";
inline constexpr DWORD kHandOverBlockSize = 256;

// Writes the text into the named block, sends UM_HANDOVER_SHARED_MEMORY
// (wParam 1 for "UrlSharedMemory", 2 for "GidSharedMemory") and waits until
// the reader has emptied the block. Each wait (an earlier hand-over still in
// the block, the send, the reader taking the text) is bounded by the setting
// "handover_wait_ms"; a wait that runs out is logged and the hand-over gives
// up there. False when the text did not demonstrably arrive.
bool HandOverViaSharedMemory(HWND window, const std::u16string& block_name, const std::u16string& text);

// Starts with "http" or "magnet:?xt=", or holds "thunder://"; case-sensitive,
// the text as it is.
bool IsDownloadLink(std::u16string_view text);
// Not starting with "http", and, without its quotation marks, ending in
// ".torrent" from its last '.' (case-sensitive).
bool IsTorrentFilePath(std::u16string_view text);

// The block's text, and the block emptied (its first byte set to 0); empty
// when no block of that name exists. Nothing is created.
std::u16string TakeHandOverText(const std::u16string& block_name);
