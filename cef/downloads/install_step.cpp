// The install step of a catalogue download and its judge: the package is run
// by its kind, then the registry keys the catalogue lists for the program
// tell whether it is installed.
#include <fmt/format.h>

#include <vector>

#include "cef/downloads/download_task.h"
#include "cef/installed/install_ravuzuz.h"
#include "foundation/path_utils.h"
#include "foundation/process_runner.h"
#include "foundation/registry_utils.h"
#include "platform/log/log.h"
#include "platform/os/fileapi.h"
#include "platform/os/handles.h"
#include "platform/os/processes.h"
#include "platform/os/shell_execute.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

namespace {

// The texts of the "reg" value in order (an object's members in its order).
std::vector<std::u16string> ListedKeys(PvJsonEx::Handle reg_keys) {
  std::vector<std::u16string> keys;
  PvJsonEx::Value* value = reg_keys.value();
  if (!value) return keys;
  if (value->type() == PvJsonEx::TypeArray) {
    auto* array = static_cast<PvJsonEx::ValueArray*>(value);
    for (std::size_t i = 0; i < array->size(); ++i)
      if (array->at(i)->type() == PvJsonEx::TypeString)
        keys.push_back(static_cast<PvJsonEx::ValueString*>(array->at(i))->text());
  } else if (value->type() == PvJsonEx::TypeObject) {
    for (auto& [name, member] : static_cast<PvJsonEx::ValueObject*>(value)->members())
      if (member->type() == PvJsonEx::TypeString) keys.push_back(static_cast<PvJsonEx::ValueString*>(member.get())->text());
  }
  return keys;
}

}  // namespace

bool CDownLoadTask::PackageIsOurs() const {
  if (package_.IsAt(file_path_)) return true;
  logkit::Error("安装包不可用：{} path:{} is missing or no longer the file this download wrote; not opened", LogName(),
                os::Utf16ToUtf8(file_path_));
  return false;
}

bool CDownLoadTask::InstallExe(const std::u16string& param, PvJsonEx::Handle reg_keys, DWORD& exit_code) {
  if (!PackageIsOurs()) {
    Report(0, 2, u"task_pack_file_not_exists");
    return false;
  }
  if (RunInstallerAndCheck(file_path_, param, reg_keys, [](const std::u16string& key) { return RegKeyExists(key); },
                           &exit_code))
    return true;
  Report(0, 2, os::Utf8ToUtf16(fmt::format("{}", GetLastError())));
  return false;
}

// MsiExec is run through the shell as the desktop would, and waited for
// with the installer's bound, so the package is judged after it has run.
bool CDownLoadTask::RunMsi(DWORD& exit_code) {
  if (!PackageIsOurs()) return false;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"open";
  info.lpFile = file_path_.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info) || !info.hProcess) {
    logkit::Error("安装程序失败：{}: the shell did not start MsiExec", LogName());
    return false;
  }
  if (WaitForSingleObject(info.hProcess, kInstallerWaitMs) == WAIT_TIMEOUT)
    logkit::Warn("MsiExec for {} still runs after {} ms", LogName(), kInstallerWaitMs);
  if (!GetExitCodeProcess(info.hProcess, &exit_code)) exit_code = STILL_ACTIVE;
  CloseHandle(info.hProcess);
  return true;
}

void CDownLoadTask::Install(const std::u16string& param, PvJsonEx::Handle reg_keys) {
  std::u16string kind = os::Downcase(GetFileExt(file_name_));
  std::vector<std::u16string> keys = ListedKeys(reg_keys);
  // Keys present before the installer ran prove nothing by themselves: a
  // failing installer of a program that is installed already is a failure.
  std::vector<bool> existed;
  for (const std::u16string& key : keys) existed.push_back(RegKeyExists(key));
  DWORD exit_code = STILL_ACTIVE;
  if (kind == u"exe") {
    logkit::Info("安装程序开始：{}", LogName());
    InstallExe(param, reg_keys, exit_code);
  } else if (kind == u"msi") {
    RunMsi(exit_code);
  } else {
    if (PackageIsOurs()) ShowInExplorer(file_path_);
    PostProgress(0, 0);
    return;
  }
  bool installed = false;
  for (std::size_t i = 0; i < keys.size() && !installed; ++i)
    installed = RegKeyExists(keys[i]) && (!existed[i] || exit_code == 0);
  if (!installed) {
    logkit::Info("安装程序失败：{}", LogName());
    Report(0, 2, u"install_fail");
    PostProgress(0, 0);
    return;
  }
  logkit::Info("安装程序成功：{}", LogName());
  Report(0, 1, u"install_success");
  PostProgress(3, 0, CInstallRavuZuz::GetInstance()->RescanAndGetFilePath(softid_));
}
