// What a download task tells the main window and the server: the progress
// JSON of UM_DOWNLOAD_PROGRESS and the detail text of its usage events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/win_types.h"

// "%dKB/s" up to 1024 bytes per millisecond, else "%.1lfMB/S" of v / 1024.
std::u16string SpeedText(std::uint32_t bytes_per_ms);

// {"filePath":…,"progress":…,"softid":…,"speed":…,"state":…}, compact, in
// key order.
std::u16string BuildProgressJson(int softid, int state, int progress, std::u16string_view speed,
                                 std::u16string_view file_path);

// Posts UM_DOWNLOAD_PROGRESS with the JSON on the heap (the receiver frees
// it) and the task's serial as lParam; false when there is no window or the
// post failed (the text is freed then).
bool PostProgressJson(HWND window, std::u16string json, std::uint64_t task_serial);

// The download and install events' detail text, in the system code page:
// {"softName":"…","softId":N,"source":"N","downStatus":N,"installStatus":N,"msg":"…"}
// built from a task JSON; empty when the JSON does not parse.
std::string BuildDownloadReport(std::u16string_view task_json, int down_status, int install_status,
                                std::u16string_view msg);
