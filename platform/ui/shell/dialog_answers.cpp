#include "platform/ui/shell/dialog_answers.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "platform/log/log.h"
#include "platform/os/setting_version.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace uishell {
namespace {

struct State {
  std::mutex mutex;
  std::string script;  // the setting as last seen
  unsigned long long version = 0;  // and its override's version then
  size_t next = 0;
  std::vector<DialogRecord> records;
};

State& GetState() {
  static State state;
  return state;
}

}  // namespace

bool AnswersAreScripted() { return !os::Setting("dialog_answers", "").empty(); }

std::optional<std::u16string> NextScriptedAnswer() {
  std::string script = os::Setting("dialog_answers", "");
  const unsigned long long version = os::SettingVersion("dialog_answers");
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (script != state.script || version != state.version) {
    // A new script starts from its first answer, and so does the same
    // script set again.
    state.script = script;
    state.version = version;
    state.next = 0;
  }
  std::vector<std::string> answers;
  size_t start = 0;
  while (start <= script.size()) {
    size_t bar = script.find('|', start);
    answers.push_back(script.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (script.empty() || state.next >= answers.size()) return std::nullopt;
  return os::Utf8ToUtf16(answers[state.next++]);
}

void RecordDialog(const DialogRecord& record) {
  logkit::Info("{} \"{}\": \"{}\" (type {:#x}) answered \"{}\"", record.kind, os::Utf16ToUtf8(record.caption),
               os::Utf16ToUtf8(record.text), record.type, os::Utf16ToUtf8(record.answer));
  {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    GetState().records.push_back(record);
  }
  std::string path = os::Setting("dialog_record", "");
  if (path.empty()) return;
  auto clean = [](std::u16string text) {
    for (char16_t& c : text)
      if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return os::Utf16ToUtf8(text);
  };
  std::string line = record.kind + "\t" + clean(record.caption) + "\t" + clean(record.text) + "\t" +
                     std::to_string(record.type) + "\t" + clean(record.answer) + "\n";
  // One whole line per write, so that processes recording together do not
  // mix their lines.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    logkit::Error("dialog record {}: cannot append", path);
  }
  if (fd >= 0) ::close(fd);
}

std::vector<DialogRecord> DialogRecords() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  return GetState().records;
}

void ClearDialogRecords() {
  std::lock_guard<std::mutex> lock(GetState().mutex);
  GetState().records.clear();
}

}  // namespace uishell
