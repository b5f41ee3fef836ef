// Processes: start, wait, exit code, snapshots, terminate.
//
// A process handle is a waitable object of the one handle space; it is
// signalled when the process has ended (WaitForSingleObject/Multiple). The
// "primary thread" handle of a started process is signalled at the same time.
//
// Linux form (see docs/ARCHITECTURE.md, "Processes"):
// - programs start from an argument vector made by the Windows quoting rules
//   (platform/os/command_line.h), never through a shell; an ELF file or a
//   script starting with "#!" can run, whatever its name;
// - every started program leads a process group of its own, and this process
//   is a child subreaper, so the program's descendants stay below us after
//   their parent ends. Snapshots report a reparented member of such a group
//   with the parent it was first seen with, else with the group's leader, so
//   "the children of the installer" stay findable as on Windows;
// - a process is not reaped while a handle to it is open, so its id is not
//   given to another process meanwhile;
// - the image name of a snapshot entry is the Windows file name the program
//   was started under, else the base name of its argv[0].
#pragma once

#include <string>
#include <vector>

#include "platform/os/handles.h"
#include "platform/os/win_types.h"

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u
#define CREATE_NO_WINDOW 0x08000000u
#define STILL_ACTIVE 259u
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

#ifndef SW_HIDE
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#endif

// Starts a program. Without an application name the program is the first
// token of the command line. A name without a folder is searched in the
// program folder, the current folder, C:\Windows\System32, C:\Windows and
// the Windows environment's "Path";
// ".exe" is added to a name without an extension. Errors: ERROR_FILE_NOT_FOUND
// (missing), ERROR_ACCESS_DENIED (a folder), ERROR_BAD_EXE_FORMAT (neither ELF
// nor "#!"). The child gets the host environment plus the OS layer's settings
// (ORLENMARK_*, see host_environment.h), the raw command line in ORLENMARK_COMMAND_LINE, the show
// command in ORLENMARK_SHOW_WINDOW and the creation flags in
// ORLENMARK_CREATION_FLAGS; no descriptor but the standard streams reaches it
// (standard input and output are the null device unless handles are inherited
// with STARTF_USESTDHANDLES). The environment block and security attributes
// are not used.
BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, void* process_attributes,
                    void* thread_attributes, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID environment, LPCWSTR current_directory, LPSTARTUPINFOW startup_info,
                    LPPROCESS_INFORMATION process_information);

// Opens a running process by id (the access mask is not checked). A second
// open of the same process gives a handle to the same object.
HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle, DWORD process_id);
// STILL_ACTIVE while running; the exit status once ended (128 + the signal
// number for a process ended by a signal, the code given to TerminateProcess
// for one ended by it; 0 for a process that is not our descendant).
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);
// Ends the process (SIGKILL) with the given exit code. Only the process, not
// its descendants, as on Windows.
BOOL TerminateProcess(HANDLE process, UINT exit_code);
DWORD GetProcessId(HANDLE process);
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
void GetStartupInfoW(LPSTARTUPINFOW startup_info);

// Process snapshots (tool help). Only TH32CS_SNAPPROCESS is served.
struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32W = PROCESSENTRY32W*;
#define TH32CS_SNAPPROCESS 0x00000002u

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD process_id);
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);

namespace os {

// Starts a program from an argument vector of Windows texts: `program` is a
// Windows path or a name searched as CreateProcessW does; `arguments` become
// argv[1…]. The process handle is returned (nullptr on failure, with the
// last error set). For the layer's own starts (the opener, the stand-ins).
HANDLE StartProgram(const std::u16string& program, const std::vector<std::u16string>& arguments);

// Starts a host program (found on the host's PATH when it has no '/'), for
// host helpers such as xdg-open and gdbus. nullptr when it cannot start.
HANDLE StartHostProgram(const std::string& program, const std::vector<std::string>& arguments);

// True while a process of the process group that `process` belongs to is
// still running (the process itself or anything it started that stayed in its
// group: started programs lead a group of their own). Ended members waiting
// to be reaped do not count. False when the process cannot be examined (its
// handle must be open, so an ended process is still known). For waits on
// "a program and everything it started", checked with a pause between calls.
bool ProcessGroupRunning(HANDLE process);

}  // namespace os
