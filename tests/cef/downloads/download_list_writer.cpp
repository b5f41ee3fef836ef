// Run by the download-list test as a process of its own: finishes one download
// after another, each changing the list file, until it is killed.
#include <string>

#include "cef/downloads/download_messages.h"
#include "cef/downloads/download_task_mgr.h"
#include "foundation/settingsFile.h"
#include "platform/os/text.h"

int main() {
  SettingsFile::SetPath(u"C:\\P\\data\\settingdata.ini");
  CDownLoadTaskMgr manager(u"C:\\P\\data\\ravuzuz\\downloadlist.dat");
  for (int softid = 1;; ++softid) {
    std::string id = std::to_string(softid);
    std::u16string task = os::Utf8ToUtf16("{\"softid\":" + id + ",\"filename\":\"p" + id + ".exe\",\"softname\":\"程序 " +
                                          id + "\",\"downurl\":\"https://x/p\"}");
    if (!manager.ListTask(task) || !manager.UpdateState(BuildProgressJson(softid, 2, 0, u"", u""))) return 1;
  }
}
