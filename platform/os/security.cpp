#include "platform/os/security.h"

#include <cstring>
#include <new>

#include "platform/os/last_error.h"
#include "platform/os/registry.h"

struct SID {
  SID_IDENTIFIER_AUTHORITY authority;
  BYTE count;
  DWORD sub[8];
};

BOOL AllocateAndInitializeSid(SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0, DWORD sub1,
                              DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                              PSID* sid) {
  if (!authority || !sid || count == 0 || count > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PSID made = new (std::nothrow) SID{*authority, count, {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7}};
  if (!made) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *sid = made;
  return TRUE;
}

void* FreeSid(PSID sid) {
  delete sid;
  return nullptr;
}

BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* member) {
  if (token || !sid || !member) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static const BYTE kNt[6] = {0, 0, 0, 0, 0, 5};
  bool administrators = std::memcmp(sid->authority.Value, kNt, 6) == 0 && sid->count == 2 &&
                        sid->sub[0] == SECURITY_BUILTIN_DOMAIN_RID && sid->sub[1] == DOMAIN_ALIAS_RID_ADMINS;
  *member = administrators && os::RegistryMachineWritable() ? TRUE : FALSE;
  return TRUE;
}
