/*
 * Passes one short text between two processes through a named memory block. The writer takes the
 * block's lock, waits for an earlier text to go, writes its own, sends the window message and then
 * polls the first byte. The reader copies the text and sets that byte to 0, which is the only
 * acknowledgement the writer accepts. The two link tests look at the text's form alone and do not
 * touch the block.
 */
#include "foundation/handover.h"

#include <cstring>

#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/runtime_lock.h"
#include "platform/os/settings.h"
#include "platform/os/shared_memory.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

namespace {

constexpr DWORD kPollMs = 100;

DWORD WaitBoundMs() { return static_cast<DWORD>(os::SettingNumber("handover_wait_ms", 10000)); }

std::string Narrow(const std::u16string& text) { return os::Utf16ToUtf8(text); }

// A mapped view of a block, released with the object.
class BlockView {
 public:
  // Takes ownership of the handle, which may be null; data() is then null too, and callers test it
  // before anything else.
  BlockView(HANDLE mapping) : mapping_(mapping) {
    if (mapping_) view_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  ~BlockView() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  BlockView(const BlockView&) = delete;
  BlockView& operator=(const BlockView&) = delete;

  char* data() const { return view_; }
  // Needs a mapped view: data() must have been found non-null.
  bool Empty() const { return view_[0] == 0; }

 private:
  HANDLE mapping_ = nullptr;
  char* view_ = nullptr;
};

// Polls until the block is empty or the bound passed.
bool WaitUntilEmpty(const BlockView& block, DWORD bound_ms) {
  DWORD start = GetTickCount();
  while (!block.Empty()) {
    // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    if (GetTickCount() - start >= bound_ms) return false;
    Sleep(kPollMs);
  }
  return true;
}

}  // namespace

bool HandOverViaSharedMemory(HWND window, const std::u16string& block_name, const std::u16string& text) {
  // Each of the four waits below gets the full bound, so with 10000 ms a call may last about 40
  // seconds.
  const DWORD bound = WaitBoundMs();
  // One writer at a time per block, from its write until the reader has
  // emptied it: writers that all found the block empty would otherwise
  // overwrite each other's text, and the reader would see one text and
  // empty blocks for the others.
  os::RuntimeLock writers("handover-" + os::EscapeNameForHost(block_name) + ".lock");
  if (writers.TakeWithin(bound) != os::RuntimeLock::Result::kTaken) {
    logkit::Error("hand-over: no turn to write {} within {} ms; giving up", Narrow(block_name), bound);
    return false;
  }
  {
    // The inner scope closes this view before the block is created below, so that our handle does
    // not keep the earlier block alive.
    BlockView earlier(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, block_name.c_str()));
    if (earlier.data() && !WaitUntilEmpty(earlier, bound)) {
      logkit::Error("hand-over: {} still holds an earlier text after {} ms; giving up", Narrow(block_name), bound);
      return false;
    }
  }
  BlockView block(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kHandOverBlockSize,
                                     block_name.c_str()));
  if (!block.data()) {
    logkit::Error("hand-over: cannot create {}: error {}", Narrow(block_name), GetLastError());
    return false;
  }
  // One byte of the 256 is kept for the terminator, so the text may fill at most 255.
  std::string ansi = os::Utf16ToAnsiBounded(text, kHandOverBlockSize - 1);
  std::memcpy(block.data(), ansi.data(), ansi.size());
  block.data()[ansi.size()] = 0;

  WPARAM kind = block_name == kUrlSharedMemory ? 1 : block_name == kGidSharedMemory ? 2 : 0;
  LRESULT ignored = 0;
  if (!os::SendMessageWithin(window, UM_HANDOVER_SHARED_MEMORY, kind, 0, bound, &ignored)) {
    logkit::Error("hand-over: the running window did not take message {} ({}): error {}",
                  UM_HANDOVER_SHARED_MEMORY, kind, GetLastError());
    // The block goes with our handle, so a late reader finds nothing stale.
    return false;
  }
  // Our handle must stay open until here, since a named mapping vanishes with its last handle. An
  // empty text leaves the first byte 0 and passes at once.
  if (!WaitUntilEmpty(block, bound)) {
    logkit::Error("hand-over: the running window left {} unread after {} ms; giving up", Narrow(block_name), bound);
    return false;
  }
  return true;
}

bool IsDownloadLink(std::u16string_view text) {
  return text.starts_with(u"http") || text.starts_with(u"magnet:?xt=") ||
         text.find(u"thunder://") != std::u16string_view::npos;
}

bool IsTorrentFilePath(std::u16string_view text) {
  if (text.starts_with(u"http")) return false;
  std::u16string unquoted;
  for (char16_t c : text)
    if (c != u'"') unquoted.push_back(c);
  // For "C:\a.b.torrent" in quotation marks the tail is .torrent. Without a dot the whole text is
  // compared, and it cannot match.
  std::size_t dot = unquoted.rfind(u'.');
  std::u16string_view tail = dot == std::u16string::npos ? std::u16string_view(unquoted)
                                                          : std::u16string_view(unquoted).substr(dot);
  return tail == u".torrent";
}

std::u16string TakeHandOverText(const std::u16string& block_name) {
  BlockView block(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, block_name.c_str()));
  if (!block.data()) return std::u16string();
  // The length is capped at the block size in case no terminator is found. The copy must come
  // before the clearing, which lets the writer go on and the next one overwrite the block.
  std::string ansi(block.data(), strnlen(block.data(), kHandOverBlockSize));
  block.data()[0] = 0;
  return os::AnsiToUtf16(ansi);
}
