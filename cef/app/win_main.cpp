#include "cef/app/win_main.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "browser/cef_manager.h"
#include "browser/message_box.h"
#include "cef/app/crash_filter.h"
#include "cef/app/elevation.h"
#include "cef/app/kit_message_boxes.h"
#include "cef/app/main_thread.h"
#include "cef/app/native_message.h"
#include "cef/app/pipe_offer.h"
#include "cef/common/program_identity.h"
#include "cef/app/request_text.h"
#include "cef/app/second_instance.h"
#include "foundation/detachedWorker.h"
#include "foundation/handover.h"
#include "foundation/serverApi.h"
#include "platform/cef/cef_app.h"
#include "platform/log/log.h"
#include "platform/os/error_text.h"
#include "platform/os/files.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/module_file.h"
#include "platform/os/ole.h"
#include "platform/os/runtime_lock.h"
#include "platform/os/settings.h"
#include "platform/os/shared_memory.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

namespace {

// Clears a hand-over block left by an earlier run, if one exists.
void EmptyHandOverBlock(const char16_t* name) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
  if (!mapping) return;
  if (auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))) {
    view[0] = 0;
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
}

// Until the running instance's window is there, a start that lost the race
// for the instance lock waits for it (bounded by "instance_wait_ms"); the
// lock comes free when the running instance ends first.
HWND WaitForRunningInstance(os::RuntimeLock& lock) {
  DWORD bound = static_cast<DWORD>(os::SettingNumber("instance_wait_ms", 30000));
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND window = FindWindowW(kMainWindowClass, kMainWindowCaption)) return window;
    if (lock.TryTake() != os::RuntimeLock::Result::kHeld) return nullptr;
    if (GetTickCount() - start >= bound) {
      logkit::Error("entry: another instance holds the instance lock but shows no window after {} ms", bound);
      return nullptr;
    }
    Sleep(100);
  }
}

bool StartEngine() {
  std::u16string data_folder = os::ProgramFolder() + u"cef_temp\\";
  if (!os::IsFolder(data_folder) && !os::CreateFolderTree(data_folder)) {
    DWORD error = GetLastError();
    std::string line = "Failed to create CEF temp directory: " + os::Utf16ToUtf8(os::SystemErrorText(error)) + "\n";
    std::fputs(line.c_str(), stderr);
    return false;
  }
  CefSettings settings;
  CefZeroSettings(settings);
  if (!CefManager::GetInstance()->Initialize(data_folder, settings)) {
    std::fputs("CEF initialization failed.\n", stderr);
    return false;
  }
  return true;
}

}  // namespace

int wWinMain(HINSTANCE, HINSTANCE, LPWSTR command_line_text, int) {
  InstallUnhandledExceptionHandler();
  ShowEngineMessagesInKitBoxes();
  SoftScanDoneMessage();
  const std::u16string command_line = command_line_text ? command_line_text : u"";
  std::u16string request = command_line;

  if (!SkipsPipeAndElevation(command_line)) {
    if (OfferToStartPipe(command_line)) return 0;
    if (!RelaunchElevatedIfNeeded(command_line)) return 0;
  }

  CefManager::GetInstance()->AddCefDirToPath();

  if (OleInitialize(nullptr) < 0) return 0;
  if (CServerApi::Get().LoadIdentity() == 0) return 0;
  // The signed API's base URL is the "api" service setting, which the
  // identity has just loaded.
  logkit::Info("entry: server API at {}", CServerApi::Get().Services().api_base_url);

  if (curl_global_init(CURL_GLOBAL_WIN32) != CURLE_OK) {
    logkit::Error("entry: the network library did not start");
    ShowNetworkStartFailure(kMainWindowCaption);
    return 0;
  }
  StartDetachedWorker(GetInitParamsThread);

  std::u16string message = ReadNativeMessage();
  if (!message.empty()) {
    WriteNativeReply("OK");
    request = message;
  }

  // Held by the first instance for its whole run (close-on-exec, so nothing
  // the program starts keeps it), so that two starts at the same moment never
  // both become the first instance.
  os::RuntimeLock instance_lock("Orlenmark.lock");
  auto taken = instance_lock.TryTake();
  if (taken == os::RuntimeLock::Result::kRefused) {
    // Another user's runtime folder or lock file: say so at once rather than
    // wait for an instance that is not there.
    browser::ShowMessageBox(u"运行文件夹不属于当前用户，程序无法启动。", kMainWindowCaption);
    return 0;
  }
  bool first = taken == os::RuntimeLock::Result::kTaken;
  if (!StartEngine()) return 0;

  HWND running = first ? nullptr : WaitForRunningInstance(instance_lock);
  if (running) {
    HandOverToRunningInstance(running, request);
    CefShutdown();
    return 0;
  }
  if (!instance_lock.held()) {
    CefShutdown();
    return 0;
  }

  EmptyHandOverBlock(kGidSharedMemory);
  EmptyHandOverBlock(kUrlSharedMemory);
  auto main_thread = std::make_unique<MainThread>(FirstInstanceText(request));
  main_thread->RunOnCurrentThreadWithLoop(nbase::MessageLoop::kUIMessageLoop);
  CefShutdown();
  OleUninitialize();
  main_thread.reset();
  return 0;
}
