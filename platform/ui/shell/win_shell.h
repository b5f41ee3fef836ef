// The Win32 window-system services next to the kit: message boxes, the
// folder picker and the file-open dialog, the tray icon and its native menu,
// the clipboard listener and the cursor position. Each works without a
// display too (logged; scripted answers through the "dialog_answers"
// setting, see dialog_answers.h).
#pragma once

#include "platform/os/win_types.h"
#include "platform/ui/window/win_defs.h"

// Message boxes.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_ICONERROR 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxW(owner, text, caption, type);
}

// Folder picker.
#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_NEWDIALOGSTYLE 0x00000040
struct ITEMIDLIST_ABSOLUTE;
using PIDLIST_ABSOLUTE = ITEMIDLIST_ABSOLUTE*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST_ABSOLUTE*;
using LPITEMIDLIST = PIDLIST_ABSOLUTE;
struct BROWSEINFOW {
  HWND hwndOwner = nullptr;
  PCIDLIST_ABSOLUTE pidlRoot = nullptr;
  LPWSTR pszDisplayName = nullptr;  // at least MAX_PATH characters, or null
  LPCWSTR lpszTitle = nullptr;
  UINT ulFlags = 0;
  void* lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};
// Null when cancelled; release the answer with CoTaskMemFree.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
// The folder's Windows path into `path` (MAX_PATH characters).
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
void CoTaskMemFree(void* block);

// File-open dialog.
#define OFN_READONLY 0x00000001
#define OFN_HIDEREADONLY 0x00000004
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000
struct OPENFILENAMEW {
  DWORD lStructSize = sizeof(OPENFILENAMEW);
  HWND hwndOwner = nullptr;
  HINSTANCE hInstance = nullptr;
  LPCWSTR lpstrFilter = nullptr;  // pairs of description and pattern, each NUL-ended, a final NUL
  LPWSTR lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;  // 1-based
  LPWSTR lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  LPWSTR lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  LPCWSTR lpstrInitialDir = nullptr;
  LPCWSTR lpstrTitle = nullptr;
  DWORD Flags = 0;
  WORD nFileOffset = 0;
  WORD nFileExtension = 0;
  LPCWSTR lpstrDefExt = nullptr;
};
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);

// Tray icon.
#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
struct NOTIFYICONDATAW {
  DWORD cbSize = sizeof(NOTIFYICONDATAW);
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  WCHAR szTip[128] = {};
};
// The icon's mouse presses post uCallbackMessage to hWnd with wParam = uID
// and lParam = WM_LBUTTONDOWN or WM_RBUTTONDOWN. FALSE (logged) where the
// desktop has no tray.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// The native pop-up menu of the tray.
#define MF_STRING 0x00000000
#define MF_SEPARATOR 0x00000800
#define MF_GRAYED 0x00000001
#define TPM_LEFTALIGN 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_RETURNCMD 0x0100
#define WM_COMMAND 0x0111
HMENU CreatePopupMenu();
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL DestroyMenu(HMENU menu);
// Shows the menu at (x, y) and waits for a choice: with TPM_RETURNCMD the
// chosen command (0 when dismissed); otherwise the choice is posted to
// `owner` as WM_COMMAND and the answer is TRUE.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// Clipboard listener: WM_CLIPBOARDUPDATE is posted to the window on every
// change of the clipboard.
BOOL AddClipboardFormatListener(HWND hwnd);
BOOL RemoveClipboardFormatListener(HWND hwnd);

// The pointer in screen coordinates.
BOOL GetCursorPos(POINT* point);
