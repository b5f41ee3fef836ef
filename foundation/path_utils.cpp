#include "foundation/path_utils.h"

#include "foundation/PvJsonEx.h"
#include "platform/log/log.h"
#include "platform/os/files.h"
#include "platform/os/module_file.h"
#include "platform/os/path_library.h"
#include "platform/os/shell_folders.h"
#include "platform/os/text.h"

namespace {

std::u16string ModuleFile(HMODULE module) {
  WCHAR buffer[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  if (length == 0) {
    logkit::Error("utils: the program's file name cannot be read");
    return std::u16string();
  }
  return std::u16string(buffer);
}

std::size_t LastSeparator(std::u16string_view path) {
  std::size_t at = path.rfind(u'\\');
  return at != std::u16string_view::npos ? at : path.rfind(u'/');
}

}  // namespace

std::u16string GetModulePath() { return ModuleFile(nullptr); }

std::u16string GetExeDir() { return GetFolderOfPath(ModuleFile(nullptr)); }

std::u16string GetModuleDir(HMODULE module) { return GetFolderOfPath(ModuleFile(module)); }

std::u16string GetAppDir() {
  std::u16string path = ModuleFile(nullptr);
  if (path.empty()) return path;
  PathRemoveFileSpecW(path.data());
  return std::u16string(path.c_str());
}

std::u16string GetSystemDir() {
  WCHAR buffer[MAX_PATH] = {};
  UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::u16string();
  std::u16string folder(buffer, length);
  folder += u'\\';
  return folder;
}

std::u16string GetFolderOfPath(std::u16string_view path) {
  std::size_t at = LastSeparator(path);
  return at == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, at + 1));
}

std::u16string GetFileNameOfPath(std::u16string_view path) {
  std::u16string text(path);
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  std::size_t at = text.rfind(u'\\');
  return at == std::u16string::npos ? text : text.substr(at + 1);
}

std::u16string GetFileExt(std::u16string_view path) {
  std::u16string name = GetFileNameOfPath(path);
  std::size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(dot + 1);
}

void CutAtLastBackslash(std::u16string& path) {
  std::size_t at = path.rfind(u'\\');
  path.resize(at == std::u16string::npos ? 0 : at);
}

void AppendBackslash(std::u16string& path) {
  if (path.empty() || (path.back() != u'\\' && path.back() != u'/')) path += u'\\';
}

bool CreateDirectoryTree(std::u16string_view folder) {
  if (folder.empty()) return false;
  if (os::CreateFolder(folder)) return true;
  std::u16string parent(folder);
  CutAtLastBackslash(parent);
  if (parent.empty()) return false;
  if (!CreateDirectoryTree(parent)) return false;
  if (os::CreateFolder(folder)) return true;
  logkit::Warn("utils: cannot create the folder {}", os::Utf16ToUtf8(folder));
  return false;
}

bool ReadUpdateList(std::u16string& json) {
  const std::u16string path = GetAppDir() + u"\\data\\ravuzuz\\updatelist.dat";
  if (!os::PathExists(path)) return false;
  PvJsonEx::Document document;
  if (!document.LoadFile(path)) return false;
  json = document.Serialize();
  return true;
}
