// A download manager of the test's own, whose notify window is the test's
// recording window; Pump plays the main window's part: every progress JSON
// goes back into the manager's lists, as the hub hands it over.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cef/common/window_messages.h"
#include "cef/downloads/download_folder.h"
#include "cef/downloads/download_task_mgr.h"
#include "foundation/jsoncppRead.h"
#include "foundation/settingsFile.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "tests/cef/downloads/download_fixture.h"
#include "tests/support/program_folder.h"

namespace testsupport {

struct Progress {
  int softid;
  int state;
  int progress;
  std::string file_path;
};

class TaskTest : public DownloadTest {
 protected:
  void SetUp() override {
    // A program folder of the test's own with the real commands installers
    // use (reg, shortcut) and the prefix's stand-ins (MsiExec.exe), in place before the
    // prefix is first laid out.
    std::filesystem::create_directories(prefix_ / "P");
    std::filesystem::create_symlink(OM_PROGRAM_DIR "/reg", prefix_ / "P/reg");
    std::filesystem::create_symlink(OM_PROGRAM_DIR "/shortcut", prefix_ / "P/shortcut");
    LayOutStandIns(prefix_ / "P");
    program_before_ = os::Setting("program_dir", "");
    os::OverrideSetting("program_dir", prefix_ / "P");
    DownloadTest::SetUp();
    SettingsFile::SetPath(u"C:\\P\\data\\settingdata.ini");
    manager_ = std::make_unique<CDownLoadTaskMgr>(kListFile);
    manager_->SetNotifyWindow(window_.hwnd());
  }
  void TearDown() override {
    for (const SoftItemRecord& e : manager_->CopyRunningList()) manager_->DeleteTask(e.softid);
    EXPECT_TRUE(WaitUntil([&] { return manager_->ThreadCount() == 0; })) << "task threads still run";
    Pump();
    os::OverrideSetting("program_dir", program_before_.empty() ? std::nullopt
                                                               : std::optional<std::string>(program_before_));
  }
  std::string program_before_;

  static constexpr const char16_t* kListFile = u"C:\\P\\data\\ravuzuz\\downloadlist.dat";

  // The download folder of the tests (the local application-data one).
  static std::string DownloadFolder() {
    std::u16string folder;
    GetDownloadFolder(folder);
    return os::HostPath(folder).value_or("");
  }

  std::u16string Task(int softid, const std::string& url, const std::string& file_name,
                      const std::string& extra = "") {
    return os::Utf8ToUtf16("{\"softid\":" + std::to_string(softid) + ",\"filename\":\"" + file_name +
                           "\",\"softname\":\"Program " + std::to_string(softid) + "\",\"downurl\":\"" + url +
                           "\"" + extra + "}");
  }

  // Hands every posted message over as the main window does; returns the
  // progress JSONs, appended to progress_, and counts the other messages.
  void Pump() {
    for (const PostedMessage& m : window_.Take()) {
      if (m.message == UM_DOWNLOAD_PROGRESS) {
        std::unique_ptr<std::u16string> text(reinterpret_cast<std::u16string*>(m.wparam));
        manager_->UpdateState(*text, static_cast<std::uint64_t>(m.lparam));
        Json::Value json;
        EXPECT_TRUE(ReadJsoncpp(os::Utf16ToUtf8(*text), json));
        progress_.push_back({json["softid"].asInt(), json["state"].asInt(), json["progress"].asInt(),
                             json["filePath"].asString()});
      } else if (m.message == UM_DOWNLOAD_FAILED) {
        failed_.push_back(static_cast<int>(m.wparam));
      } else if (m.message == UM_DOWNLOAD_COUNT) {
        counts_.push_back(static_cast<int>(m.wparam));
      }
    }
  }
  // Pumps until the program's last progress state is `state`.
  // Then once more, for what the manager posted while taking that state.
  bool WaitForState(int softid, int state) {
    bool reached = WaitUntil([&] {
      Pump();
      for (auto it = progress_.rbegin(); it != progress_.rend(); ++it)
        if (it->softid == softid) return it->state == state;
      return false;
    });
    Pump();
    return reached;
  }
  // The states the program's task posted, repeats of a state folded.
  std::vector<int> States(int softid) {
    std::vector<int> states;
    for (const Progress& p : progress_)
      if (p.softid == softid && (states.empty() || states.back() != p.state)) states.push_back(p.state);
    return states;
  }
  // The "msg" of every download report the server got, sorted: reports are
  // sent without waiting, each on a thread of its own, so they may arrive in
  // any order.
  std::vector<std::string> ReportMessages(std::size_t at_least = 0) {
    std::vector<std::string> messages;
    WaitUntil([&] {
      messages.clear();
      for (const std::string& line : server_.RecordLines()) {
        Json::Value record, detail;
        if (!ReadJsoncpp(line, record) || record["fields"]["etid"].asString() != "7") continue;
        if (ReadJsoncpp(record["fields"]["detail"].asString(), detail) && detail.isMember("msg"))
          messages.push_back(detail["msg"].asString());
      }
      return messages.size() >= at_least;
    }, std::chrono::seconds(at_least ? 30 : 0));
    std::sort(messages.begin(), messages.end());
    return messages;
  }

  // True once the server got a report with `msg`, among at least `count`.
  bool Reported(const std::string& msg, std::size_t count) {
    std::vector<std::string> messages = ReportMessages(count);
    return std::find(messages.begin(), messages.end(), msg) != messages.end();
  }

  std::unique_ptr<CDownLoadTaskMgr> manager_;
  std::vector<Progress> progress_;
  std::vector<int> failed_;
  std::vector<int> counts_;
};

}  // namespace testsupport
