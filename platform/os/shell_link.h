// Shell links (".lnk" files) in the shell-link file format, and the small
// piece of COM the program reads them through: CoCreateInstance of the
// shell's link object, IPersistFile::Load and IShellLinkW::GetPath.
//
// There is no COM runtime: CoInitialize and CoUninitialize only count, and
// the link object is a class of this layer. A link's target is read from its
// environment-variable block (expanded), else from its link information (the
// local base path and the common path suffix); a link whose target lies only
// in the item-ID list reads as having none.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/win_types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using CLSID = GUID;
using IID = GUID;
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

#ifndef S_OK
#define S_OK 0
#endif
#ifndef S_FALSE
#define S_FALSE 1
#endif
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002u)
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154u)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110u)
#define CLSCTX_INPROC_SERVER 0x1u
#define STGM_READ 0x00000000u
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// {00021401-0000-0000-C000-000000000046}
inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0000010B-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {000214F9-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellLinkW = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IPersistFile : IUnknown {
  virtual HRESULT Load(LPCWSTR file_name, DWORD mode) = 0;

 protected:
  ~IPersistFile() = default;
};

struct IShellLinkW : IUnknown {
  // The target path, cut to `chars` - 1 characters; S_FALSE and an empty
  // text for a link without a file-system target. `find_data` and `flags`
  // are accepted and not used.
  virtual HRESULT GetPath(LPWSTR file, int chars, void* find_data, DWORD flags) = 0;

 protected:
  ~IShellLinkW() = default;
};

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Only CLSID_ShellLink, without aggregation, in-process.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object);

namespace os {

// The target a link file's bytes name (see above); empty when the bytes are
// no shell link or name no file-system target.
std::u16string ShellLinkTarget(std::string_view link_bytes);
// The bytes of a link to `target` (a full Windows path): header and link
// information with the path in the ANSI code page and in UTF-16.
std::string MakeShellLink(std::u16string_view target);
// Writes MakeShellLink(target) to `link_path` (a Windows path), making its
// folders; false on failure.
bool WriteShellLink(std::u16string_view link_path, std::u16string_view target);

}  // namespace os
