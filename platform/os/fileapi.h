// Files and folders through the Win32 calls, on Windows paths.
//
// Files are kernel objects in the one handle space (handles.h), read and
// written with ReadFile / WriteFile (io_object.h) and closed with CloseHandle.
// Share modes hold between the opens of this process (file_sharing.h).
// Read-only (FILE_ATTRIBUTE_READONLY) is a cleared owner-write bit; writing to
// or deleting a read-only file is refused with ERROR_ACCESS_DENIED, whoever
// the user is.
//
// CREATE_ALWAYS with write access replaces the file atomically: the data go
// to an unnamed file in the same folder, which takes the file's place when its
// last handle is closed. A crash, or a write that failed (a full disk),
// leaves the old file; a reader
// meanwhile sees the old content.
#pragma once

#include "platform/os/file_info.h"
#include "platform/os/file_sharing.h"
#include "platform/os/io_object.h"
#include "platform/os/win_types.h"

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif

using PLARGE_INTEGER = LARGE_INTEGER*;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };
struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};

// Opening. Errors: 2 or 3 for a missing file or folder, 5 for a folder
// (without FILE_FLAG_BACKUP_SEMANTICS) or a read-only file opened for writing,
// 32 for a sharing violation, 80 for CREATE_NEW on an existing file. On
// success CREATE_ALWAYS and OPEN_ALWAYS leave 183 when the file existed, else
// 0. "\\.\pipe\NAME" opens a named pipe's client end (named_pipe.h); other
// "\\.\" devices go to the device opener (devices.h).
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags_and_attributes, HANDLE template_file);

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position, DWORD method);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD size_high);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL FlushFileBuffers(HANDLE file);

// Attributes. A trailing separator is accepted; names compare ignoring case.
DWORD GetFileAttributesW(LPCWSTR name);
DWORD GetFileAttributesA(LPCSTR ansi_name);
BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, void* info);
// Only FILE_ATTRIBUTE_READONLY has an effect: set, it clears the file's write
// bits; absent (FILE_ATTRIBUTE_NORMAL), it gives the owner write access back.
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);
BOOL SetFileAttributesA(LPCSTR ansi_name, DWORD attributes);

// Folders. CreateDirectoryW: FALSE with 183 when the folder (or a file of that
// name) exists, 3 when the parent is missing. SHCreateDirectoryExW makes every
// missing parent and returns the status: ERROR_SUCCESS, ERROR_ALREADY_EXISTS
// for an existing folder, ERROR_FILE_EXISTS when a file is in the way,
// ERROR_BAD_PATHNAME for a relative path. RemoveDirectoryW removes an empty
// folder (145 otherwise), or a folder link as a link.
BOOL CreateDirectoryW(LPCWSTR path, void* security);
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const void* security);
BOOL RemoveDirectoryW(LPCWSTR path);

// Deleting a file: 5 for a read-only file or a folder, 32 while an open does
// not share deletion.
BOOL DeleteFileW(LPCWSTR name);

// Renaming a file within its volume. Without MOVEFILE_REPLACE_EXISTING an
// existing target is 183; with it a file target is replaced in one step (a
// folder target is 5). 5 for a read-only target, 32 while an open of the
// source or the target does not share deletion.
#ifndef MOVEFILE_REPLACE_EXISTING
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#endif
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);

// Enumerating: a folder and a pattern ('*' and '?', ignoring case; the
// program passes "*"). Entries come in NTFS order: "." and ".." first (except
// at a drive root), then the names sorted by their upper-case form. 2 when
// nothing matches, 3 when the folder is missing; FindNextFileW ends with 18.
// Close with FindClose.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);
