#include "cef/downloads/download_task_json.h"

int JsonInt32(const PvJsonEx::Handle& value) {
  int type = value.GetType();
  if (type != PvJsonEx::TypeLong && type != PvJsonEx::TypeLongLong) return 0;
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value.GetInt64())));
}

std::u16string JsonText(const PvJsonEx::Handle& value) {
  const char16_t* text = value.GetString();
  return text ? std::u16string(text) : std::u16string();
}

PvJsonEx::Handle FindMember(const PvJsonEx::Document& document, std::u16string_view key) {
  PvJsonEx::Value* root = document.root();
  if (!root || root->type() != PvJsonEx::TypeObject) return PvJsonEx::InvalidHandle();
  PvJsonEx::Value* member = static_cast<PvJsonEx::ValueObject*>(root)->Find(key);
  return member ? PvJsonEx::Handle(root, member) : PvJsonEx::InvalidHandle();
}

bool ReadDownloadTask(std::u16string_view json, PvJsonEx::Document& document, DownloadTaskFields& fields) {
  if (json.empty() || !document.Parse(json)) return false;
  fields.softid = JsonInt32(FindMember(document, u"softid"));
  fields.file_name = JsonText(FindMember(document, u"filename"));
  fields.soft_name = JsonText(FindMember(document, u"softname"));
  fields.download_url = JsonText(FindMember(document, u"downurl"));
  fields.logo_url = JsonText(FindMember(document, u"filelogo"));
  fields.param = JsonText(FindMember(document, u"param"));
  return true;
}

namespace {

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, in any letter case: Windows opens
// the device for such a name whatever extension follows.
bool IsDeviceName(std::u16string_view name) {
  std::u16string_view base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  std::u16string upper;
  for (char16_t c : base) upper += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
  if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return true;
  return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) && upper[3] >= u'1' &&
         upper[3] <= u'9';
}

}  // namespace

bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name.back() == u'.' || name.back() == u' ') return false;
  for (char16_t c : name)
    if (c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos) return false;
  return !IsDeviceName(name);
}
