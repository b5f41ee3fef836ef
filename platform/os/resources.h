// Resources: bytes linked into the executable at build time, found by type
// and id as on Windows. The build embeds a file with
//   om_embed_resource(<executable target> TYPE THEME ID 131 FILE <path>)
// (cmake/EmbedResource.cmake); a type or id is a number or a name, names
// compare ignoring case. The skin archive is "THEME" 131, the icon 108.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/os/win_types.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

// The module handle is not looked at: every resource is the program's.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);

namespace os {

// Made by the generated registration of om_embed_resource; a name of "#123"
// or "123" stands for the number.
struct ResourceRegistration {
  ResourceRegistration(const char* type, const char* name, const unsigned char* data, std::size_t size);
};

}  // namespace os
