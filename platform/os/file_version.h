// Version information of files: the fixed version block of a PE file's
// version resource (VS_VERSIONINFO). Any other file has none.
#pragma once

#include "platform/os/win_types.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// The bytes needed for the file's version block; 0 (ERROR_RESOURCE_TYPE_NOT_FOUND,
// or the open's error) when it has none. `handle` is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
// Copies the version block (at most `size` bytes) into `data`.
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
// Only the root block "\" is served: a pointer to the VS_FIXEDFILEINFO inside
// `block` and its size.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* buffer, UINT* length);
