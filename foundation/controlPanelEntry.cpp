#include "foundation/controlPanelEntry.h"

#include <fmt/format.h>

#include <initializer_list>
#include <utility>

#include "foundation/settingsFile.h"
#include "platform/log/log.h"
#include "platform/os/registry.h"
#include "platform/os/command_line.h"
#include "platform/os/text.h"

namespace {

constexpr REGSAM kView = KEY_WOW64_32KEY;

std::u16string NameSpaceKey() {
  return std::u16string(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\") +
         kControlPanelClassId;
}
std::u16string ClassKey() { return std::u16string(u"CLSID\\") + kControlPanelClassId; }

using NamedText = std::pair<const char16_t*, std::u16string>;  // a null name is the default value

// Creates (or opens) one key with full access and sets its text values; the
// key is closed again before the caller opens the next.
bool WriteKey(HKEY root, const std::u16string& path, std::initializer_list<NamedText> values) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | kView,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    logkit::Warn("Control Panel entry: cannot create {} ({})", os::Utf16ToUtf8(path), status);
    return false;
  }
  bool ok = true;
  for (const auto& [name, text] : values) {
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    if (status != ERROR_SUCCESS) {
      logkit::Warn("Control Panel entry: cannot set {} of {} ({})", name ? os::Utf16ToUtf8(name) : "the default value",
                   os::Utf16ToUtf8(path), status);
      ok = false;
      break;
    }
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace

std::u16string ControlPanelArguments(int from) {
  return os::Utf8ToUtf16(fmt::format("-open_opction=1 -from={} -page=uninstall", from));
}

bool AddControlPanelEntry(std::u16string_view program_path, std::u16string_view arguments) {
  const std::u16string path(program_path);
  // A path with blanks is quoted: unquoted, Windows would try its first word
  // as a program.
  const std::u16string command = os::QuoteArgument(program_path) + u" " + std::u16string(arguments);
  const std::u16string class_key = ClassKey();
  bool written = WriteKey(HKEY_LOCAL_MACHINE, NameSpaceKey(), {{nullptr, u"强力卸载"}}) &&
                 WriteKey(HKEY_CLASSES_ROOT, class_key,
                          {{nullptr, u"卸载软件"}, {u"InfoTip", u"强力卸载程序"}, {u"System.ControlPanel.Category", u"8"}}) &&
                 WriteKey(HKEY_CLASSES_ROOT, class_key + u"\\DefaultIcon", {{nullptr, path}}) &&
                 WriteKey(HKEY_CLASSES_ROOT, class_key + u"\\Shell", {}) &&
                 WriteKey(HKEY_CLASSES_ROOT, class_key + u"\\Shell\\Open", {}) &&
                 WriteKey(HKEY_CLASSES_ROOT, class_key + u"\\Shell\\Open\\command", {{nullptr, command}});
  if (!written) return false;
  SettingsFile::WriteNumber(kSettingInsertControlPanel, 1);
  return true;
}

bool RemoveControlPanelEntry() {
  // Deepest first: a key with subkeys cannot be deleted.
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, NameSpaceKey().c_str(), kView, 0);
  const std::u16string class_key = ClassKey();
  for (const char16_t* below : {u"\\DefaultIcon", u"\\Shell\\Open\\command", u"\\Shell\\Open", u"\\Shell", u""})
    RegDeleteKeyExW(HKEY_CLASSES_ROOT, (class_key + below).c_str(), kView, 0);
  SettingsFile::WriteNumber(kSettingInsertControlPanel, 0);
  return true;
}
