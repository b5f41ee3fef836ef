#include "cef/installed/update_list_pages.h"

#include "cef/installed/avoid_update_config.h"
#include "cef/installed/ignore_update_config.h"
#include "cef/installed/install_ravuzuz.h"
#include "cef/installed/json_read.h"
#include "foundation/PvJsonEx.h"
#include "foundation/path_utils.h"
#include "platform/log/log.h"
#include "platform/os/files.h"

namespace {

std::u16string StoredUpdateList() {
  std::u16string json;
  return ReadUpdateList(json) ? json : std::u16string();
}

// The first element of a page's {"softList":[…]}; nullptr when there is none
// (`request` holds no root when the text was empty or did not parse).
PvJsonEx::Value* FirstPageEntry(PvJsonEx::Document& request, const std::u16string& params) {
  if (params.empty() || !request.Parse(params)) return nullptr;
  return installed::FirstElement(installed::MemberOf(request, u"softList"));
}

}  // namespace

std::u16string UpdateListPath() { return GetExeDir() + u"data\\ravuzuz\\updatelist.dat"; }

int RebuildStoredUpdateList() {
  CAvoidUpdateConfigMgr::GetInstance()->Load();
  std::u16string list;
  int count = CInstallRavuZuz::GetInstance()->RecountUpdates(true, list);
  if (count < 0) return count;
  const std::u16string path = UpdateListPath();
  if (count > 0) {
    PvJsonEx::Document document;
    if (document.Parse(list) && !document.SaveFile(path)) logkit::Warn("update list: updatelist.dat not written");
  } else {
    PvJsonEx::Document stored;
    if (os::PathExists(path) && stored.LoadUtf8File(path) && !os::WriteFileAtomically(path, {}))
      logkit::Warn("update list: updatelist.dat not emptied");
  }
  return count;
}

int CountCurrentUpdates() {
  std::u16string result = CInstallRavuZuz::GetInstance()->GetScanResult();
  std::u16string list;
  return result.empty() ? 0 : CInstallRavuZuz::CountUpdates(result, true, list);
}

std::u16string SoftListForPage() {
  std::u16string result = CInstallRavuZuz::GetInstance()->GetScanResult();
  return result.empty() ? StoredUpdateList() : result;
}

std::u16string UpdateListForPage() {
  std::u16string result = CInstallRavuZuz::GetInstance()->GetScanResult();
  if (result.empty()) return StoredUpdateList();
  std::u16string list;
  CInstallRavuZuz::CountUpdates(result, true, list);
  return list;
}

std::u16string AutoUpdateListForPage() {
  PvJsonEx::Document list;
  std::u16string path = GetAppDir() + u"\\data\\ravuzuz\\usercheckupdatelist.dat";
  return os::PathExists(path) && list.LoadFile(path) ? list.Serialize() : std::u16string();
}

bool IgnoreUpdateFromPage(const std::u16string& params) {
  PvJsonEx::Document request;
  PvJsonEx::Value* entry = FirstPageEntry(request, params);
  if (!entry) return false;
  return CIgnoreUpdateConfig::GetInstance()->SetIgnore(installed::TextOf(*entry, u"softid"),
                                                       installed::TextOf(*entry, u"version"),
                                                       static_cast<int>(installed::IntegerOf(*entry, u"allver")));
}

void RestoreUpdateFromPage(const std::u16string& params) {
  PvJsonEx::Document request;
  if (PvJsonEx::Value* entry = FirstPageEntry(request, params))
    CIgnoreUpdateConfig::GetInstance()->RemoveIgnore(installed::TextOf(*entry, u"softid"));
}
