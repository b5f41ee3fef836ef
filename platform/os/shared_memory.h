// Named shared memory with the Windows lifetime: a block exists exactly while
// some process holds a handle to it (or a view of it). When the last holder
// closes it, or dies, the block is gone and opening it by name fails.
//
// Linux form, in <runtime>/shm/ (names kept in their case, escaped as one path
// element; a "Local\" or "Global\" prefix is dropped, as the user's session is
// the only namespace):
// - <name>.mem: the block's bytes, mapped shared by every view;
// - <name>.lock: every handle in every process holds a shared flock on it;
// - .guard: an exclusive flock that serialises creating, opening and the
//   last close, so that "is there a live holder?" and the unlink that follows
//   are one step.
// A creator or opener that gets the .lock exclusively finds no live holder:
// whatever is left on disk belongs to dead processes and is removed. Files
// of the block are removed by the last closer too. Only blocks in the paging
// file (file handle INVALID_HANDLE_VALUE) are offered.
#pragma once

#include "platform/os/win_types.h"

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define SEC_COMMIT 0x08000000u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu
#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif
#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487L
#endif

// A new block is zero-filled. An existing one is opened (its size kept) and
// the last error is ERROR_ALREADY_EXISTS (183); else it is 0. Null on failure.
HANDLE CreateFileMappingW(HANDLE file, void* security, DWORD protect, DWORD size_high,
                          DWORD size_low, LPCWSTR name);
// Null with ERROR_FILE_NOT_FOUND when no block of that name exists.
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
// `bytes` 0 maps from the offset to the end; the offset is a multiple of
// 64 KiB, as on Windows. The view keeps the block alive until it is unmapped.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                     SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID address);
