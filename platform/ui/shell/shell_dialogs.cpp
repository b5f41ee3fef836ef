#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "platform/ui/shell/dialog_answers.h"
#include "platform/ui/shell/gtk_modal.h"
#include "platform/ui/shell/win_shell.h"

// A chosen folder, as the item list the shell hands out.
struct ITEMIDLIST_ABSOLUTE {
  std::u16string path;
};

namespace {

// A path chosen by the user or a script; empty when cancelled.
std::u16string AskScripted(const char* kind, const std::u16string& title) {
  auto answer = uishell::NextScriptedAnswer();
  std::u16string path = answer && *answer != u"cancel" ? *answer : std::u16string();
  if (!answer) logkit::Error("{} \"{}\": no scripted answer left; answering as cancelled", kind, os::Utf16ToUtf8(title));
  return path;
}

std::u16string RunChooser(HWND owner, GtkFileChooserAction action, const std::u16string& title,
                          const std::vector<std::pair<std::u16string, std::u16string>>& filters, DWORD filter_index) {
  GtkWidget* parent = uishell::OwnerWidget(owner);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(os::Utf16ToUtf8(title).c_str(),
                                                  parent ? GTK_WINDOW(parent) : nullptr, action, "取消",
                                                  GTK_RESPONSE_CANCEL, "确定", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  GtkFileFilter* chosen = nullptr;
  for (size_t i = 0; i < filters.size(); ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, os::Utf16ToUtf8(filters[i].first).c_str());
    std::u16string patterns = filters[i].second;
    size_t start = 0;
    while (start <= patterns.size()) {
      size_t semi = patterns.find(u';', start);
      std::u16string one = patterns.substr(start, semi == std::u16string::npos ? std::u16string::npos : semi - start);
      if (!one.empty()) gtk_file_filter_add_pattern(filter, os::Utf16ToUtf8(one).c_str());
      if (semi == std::u16string::npos) break;
      start = semi + 1;
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    if (i + 1 == filter_index || (!chosen && filter_index == 0)) chosen = filter;
  }
  if (chosen) gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), chosen);
  std::u16string result;
  int response = GTK_RESPONSE_CANCEL;
  uishell::RunModal(owner, dialog, [&] { response = gtk_dialog_run(GTK_DIALOG(dialog)); });
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      result = os::WindowsPath(file);
      g_free(file);
    }
  }
  gtk_widget_destroy(dialog);
  return result;
}

}  // namespace

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info) {
  if (!info) return nullptr;
  std::u16string title = info->lpszTitle ? info->lpszTitle : u"";
  std::u16string path;
  if (uishell::AnswersAreScripted()) {
    path = AskScripted("folder", title);
  } else if (uishell::CanShowNativeDialogs()) {
    path = RunChooser(info->hwndOwner, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, {}, 0);
  } else {
    logkit::Warn("folder picker \"{}\" cannot be shown (no display or not the UI thread)", os::Utf16ToUtf8(title));
  }
  // No trailing '\' except on a drive root.
  while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  uishell::RecordDialog({"folder", title, std::u16string(), info->ulFlags, path.empty() ? u"cancel" : path});
  if (path.empty()) return nullptr;
  if (info->pszDisplayName) {
    std::u16string name = path.substr(path.find_last_of(u'\\') == std::u16string::npos ? 0 : path.find_last_of(u'\\') + 1);
    size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(info->pszDisplayName, name.data(), n * sizeof(WCHAR));
    info->pszDisplayName[n] = 0;
  }
  return new ITEMIDLIST_ABSOLUTE{path};
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  if (!list || !path) return FALSE;
  if (list->path.size() >= MAX_PATH) {
    logkit::Error("folder {} is longer than the path buffer", os::Utf16ToUtf8(list->path));
    path[0] = 0;
    return FALSE;
  }
  std::memcpy(path, list->path.c_str(), (list->path.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

void CoTaskMemFree(void* block) { delete static_cast<ITEMIDLIST_ABSOLUTE*>(block); }

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  for (const WCHAR* p = ofn->lpstrFilter; p && *p;) {
    std::u16string name = p;
    p += name.size() + 1;
    if (!*p) break;
    std::u16string pattern = p;
    p += pattern.size() + 1;
    filters.emplace_back(name, pattern);
  }
  std::u16string title = ofn->lpstrTitle ? ofn->lpstrTitle : u"";
  std::u16string path;
  if (uishell::AnswersAreScripted()) {
    path = AskScripted("openfile", title);
  } else if (uishell::CanShowNativeDialogs()) {
    path = RunChooser(ofn->hwndOwner, GTK_FILE_CHOOSER_ACTION_OPEN, title, filters, ofn->nFilterIndex);
  } else {
    logkit::Warn("file-open dialog cannot be shown (no display or not the UI thread)");
  }
  uishell::RecordDialog({"openfile", title, std::u16string(), ofn->Flags, path.empty() ? u"cancel" : path});
  if (path.empty()) return FALSE;
  if ((ofn->Flags & OFN_FILEMUSTEXIST)) {
    auto host = os::HostPath(path);
    if (!host || !g_file_test(host->c_str(), G_FILE_TEST_IS_REGULAR)) {
      logkit::Error("file-open dialog: {} does not exist", os::Utf16ToUtf8(path));
      return FALSE;
    }
  }
  if (path.size() >= ofn->nMaxFile) {
    logkit::Error("file-open dialog: {} is longer than the file buffer", os::Utf16ToUtf8(path));
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  size_t slash = path.find_last_of(u'\\');
  ofn->nFileOffset = static_cast<WORD>(slash == std::u16string::npos ? 0 : slash + 1);
  size_t dot = path.find_last_of(u'.');
  ofn->nFileExtension = static_cast<WORD>(dot == std::u16string::npos || dot < ofn->nFileOffset ? 0 : dot + 1);
  return TRUE;
}
