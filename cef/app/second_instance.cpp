/*
 * Brings the running instance's window forward and then passes it this start's request by a route
 * chosen from the request's kind. Downloads and notices carry text and go through shared memory; a
 * page request is reduced to two numbers that fit in a window message.
 */
#include "cef/app/second_instance.h"

#include "cef/app/request_text.h"
#include "foundation/handover.h"
#include "platform/log/log.h"
#include "platform/os/debug_output.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

void HandOverToRunningInstance(HWND window, const std::u16string& request) {
  LONG ex_style = GetWindowLongW(window, GWL_EXSTYLE);
  // Only these two style bits change; the others are written back as they were read.
  SetWindowLongW(window, GWL_EXSTYLE, (ex_style & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW);
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);

  switch (ClassifyRequest(request)) {
    case RequestKind::kDownload:
      HandOverViaSharedMemory(window, kUrlSharedMemory, TrimDownloadRequest(request));
      OutputDebugStringW(u"\n ================ down start ==================");
      break;
    case RequestKind::kEngineNotice:
      HandOverViaSharedMemory(window, kGidSharedMemory, request);
      OutputDebugStringW(u"\n ================ down complete ==================");
      break;
    case RequestKind::kPage: {
      PageRequest page = ParsePageRequest(request);
      // Code 2 with soft id 15 travels as wparam 2 and lparam 15. Posting does not wait for the
      // window to handle it.
      if (!PostMessageW(window, UM_OPEN_PAGE, static_cast<WPARAM>(page.page_code), static_cast<LPARAM>(page.soft_id)))
        logkit::Error("entry: the page request did not reach the running window (error {})", GetLastError());
      break;
    }
  }
  logkit::Info("entry: handed \"{}\" to the running instance", os::Utf16ToUtf8(request));
}
