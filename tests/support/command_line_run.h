// Starting a Windows command line through CreateProcessW, as the program
// does, for tests that run real programs: with the default window state and
// the process's handles returned, or run to its end for its exit code.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/os/last_error.h"
#include "platform/os/processes.h"
#include "platform/os/text.h"

namespace testsupport {

// `ok` says whether it started; `folder` is its current folder (a Windows
// path; null: ours).
inline PROCESS_INFORMATION StartCommandLine(std::u16string line, BOOL* ok = nullptr, DWORD flags = 0,
                                            const char16_t* folder = nullptr) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWDEFAULT;
  PROCESS_INFORMATION pi{};
  BOOL created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, folder, &si, &pi);
  if (ok) *ok = created;
  return pi;
}

inline void CloseBoth(PROCESS_INFORMATION& pi) {
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// Runs a command line to its end; its exit code (0xFFFF, and a test failure,
// when it cannot start).
inline DWORD RunCommandLine(std::u16string line, DWORD flags = 0, const char16_t* folder = nullptr) {
  BOOL ok = FALSE;
  PROCESS_INFORMATION pi = StartCommandLine(line, &ok, flags, folder);
  if (!ok) {
    ADD_FAILURE() << "cannot start " << os::Utf16ToUtf8(line) << ": " << GetLastError();
    return 0xFFFF;
  }
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseBoth(pi);
  return code;
}

}  // namespace testsupport
