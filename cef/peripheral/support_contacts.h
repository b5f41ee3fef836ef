// How users reach the support team: the chat group shown in the feedback
// window and its invite link, and the customer-service number of the
// suggestion prompt. Settings of "Orlenmark.ini" section [support].
#pragma once

#include <string>

struct SupportContacts {
  std::u16string group_number;     // "group_number"
  std::u16string customer_number;  // "customer_number"
  std::u16string invite_base;      // "invite_base": scheme and host of the invite link
  std::u16string invite_key;       // "invite_key"
  std::u16string invite_auth_key;  // "invite_auth_key"
};

SupportContacts ReadSupportContacts();

// "<invite_base>/cgi-bin/qm/qr?k=...&authKey=...&noverify=0&group_code=...",
// each value URL-encoded.
std::u16string GroupInviteUrl(const SupportContacts& contacts);
