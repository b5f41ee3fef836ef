/*
 * Reads the support contacts from the [support] section of the product ini, with a built-in
 * fallback for each setting, and builds the group's invitation link from them. ReadSupportContacts
 * takes a fresh copy of the settings; GroupInviteUrl works only from the struct it is given,
 * without going back to the ini.
 */
#include "cef/peripheral/support_contacts.h"

#include "foundation/catalogueUrl.h"
#include "foundation/serverApi.h"
#include "foundation/urlEncode.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"

namespace {

// The buffer's 512 characters include the terminating null, so a longer value is cut to 511.
std::u16string ReadSupport(const char16_t* key, const std::u16string& fallback) {
  char16_t value[512] = {};
  std::u16string ini = CServerApi::Get().IniPath();
  GetPrivateProfileStringW(u"support", key, fallback.c_str(), value, 512, ini.c_str());
  return value;
}

std::u16string Encoded(const std::u16string& text) { return os::Utf8ToUtf16(UrlEncode(os::Utf16ToUtf8(text))); }

}  // namespace

SupportContacts ReadSupportContacts() {
  SupportContacts contacts;
  contacts.group_number = ReadSupport(u"group_number", u"726180445");
  contacts.customer_number = ReadSupport(u"customer_number", u"800100262");
  // The demo has no chat service: by default the link stays on the catalogue.
  contacts.invite_base = ReadSupport(u"invite_base", GetCatalogueBaseUrl());
  contacts.invite_key = ReadSupport(u"invite_key", u"demo-group-key");
  contacts.invite_auth_key = ReadSupport(u"invite_auth_key", u"demo-auth-key");
  return contacts;
}

// invite_base goes in unencoded, because the ':' and '/' of its scheme and host must survive.
std::u16string GroupInviteUrl(const SupportContacts& contacts) {
  return contacts.invite_base + u"/cgi-bin/qm/qr?k=" + Encoded(contacts.invite_key) + u"&authKey=" +
         Encoded(contacts.invite_auth_key) + u"&noverify=0&group_code=" + Encoded(contacts.group_number);
}
