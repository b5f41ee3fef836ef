// The shell's "open": programs, documents, folders and addresses.
//
// Verbs are compared ignoring case. The default verb, "open" and "runas" all
// open (the program counts as elevated, so "runas" asks nothing). A runnable
// file (ELF, or a script starting with "#!", whatever its name) starts with
// the parameters as its Windows command line; an ".msi" package goes to
// "MsiExec.exe /I"; any other file, a folder or an address (http:, https:,
// mailto:, …) goes to the desktop's opener (setting "opener", default
// "xdg-open"). A name without a folder is searched as CreateProcessW does,
// then in the registry's HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App
// Paths\<name> (its default value), as Windows' shell does.
// ShellExecute never waits.
#pragma once

#include "platform/os/win_types.h"

#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u

// Results of ShellExecuteW below 33 (above 32 is success).
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_BADFORMAT 11
#define SE_ERR_NOASSOC 31
#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  };
  HANDLE hProcess;
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT show);
// The texts are in the ANSI code page.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);
// With SEE_MASK_NOCLOSEPROCESS, hProcess is the started process (the opener's
// for a document), to be closed by the caller.
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);
