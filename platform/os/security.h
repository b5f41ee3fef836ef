// The elevation check: membership of the built-in Administrators group.
//
// The user owns the prefix and the registry store, so the process counts as
// an administrator exactly when the registry lets it write under HKLM
// (setting "registry_hklm_readonly" 0, the default): the program's check and
// the registry's rights always agree.
#pragma once

#include "platform/os/win_types.h"

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
struct SID;
using PSID = SID*;

#define SECURITY_NT_AUTHORITY \
  {                           \
    { 0, 0, 0, 0, 0, 5 }      \
  }
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020u
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220u

// Up to 8 sub-authorities; the SID is freed with FreeSid.
BOOL AllocateAndInitializeSid(SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0, DWORD sub1,
                              DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                              PSID* sid);
void* FreeSid(PSID sid);
// `token` must be null (the calling thread's token). Only S-1-5-32-544 is a
// group here; every other SID gives member FALSE.
BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* member);
