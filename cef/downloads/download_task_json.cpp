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

bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"\\/:") == std::u16string_view::npos;
}
