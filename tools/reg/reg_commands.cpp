#include "tools/reg/reg_commands.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include "platform/log/log.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/registry_data.h"
#include "platform/os/text.h"
#include "tools/reg/reg_file.h"
#include "tools/reg/reg_key_name.h"
#include "tools/reg/reg_values.h"

namespace regtool {
namespace {

constexpr char kDone[] = "The operation completed successfully.";
constexpr char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.";
constexpr char kBadKey[] = "ERROR: Invalid key name.";
constexpr char kDenied[] = "ERROR: Access is denied.";
constexpr char kCancelled[] = "The operation was cancelled by the user.";

void Out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}
void Out16(std::u16string_view text) { Out(os::Utf16ToUtf8(text)); }
int Fail(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  return 1;
}
int FailStatus(LSTATUS status) {
  if (status == ERROR_ACCESS_DENIED) return Fail(kDenied);
  if (status == ERROR_FILE_NOT_FOUND) return Fail(kNotFound);
  return Fail("ERROR: Error accessing the registry (error " + std::to_string(status) + ").");
}

// Asks on standard input; only an answer starting with 'y' agrees.
bool Confirm(std::u16string_view question) {
  std::string text = os::Utf16ToUtf8(question) + " ";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

struct Options {
  std::vector<std::u16string> positional;
  std::optional<std::u16string> value;  // /v
  std::optional<std::u16string> type;   // /t
  std::optional<std::u16string> data;   // /d
  std::optional<char16_t> separator;    // /s of add
  bool default_value = false;           // /ve
  bool all_values = false;              // /va
  bool force = false;                   // /f, /y
  bool recurse = false;                 // /s of query
  bool help = false;
  REGSAM view = KEY_WOW64_64KEY;  // reg is a 64-bit program
};

enum class Op { kAdd, kDelete, kQuery, kImport, kExport };

int Syntax(std::u16string_view op) {
  return Fail("ERROR: Invalid syntax.\nType \"REG " + os::Utf16ToUtf8(os::Upcase(op)) + " /?\" for usage.");
}

// Known switches only, so that a host path such as /tmp/a.reg stays a word.
bool ParseOptions(Op op, const std::vector<std::u16string>& args, Options& o) {
  bool view_given = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::u16string& word = args[i];
    bool is_switch = word.size() >= 2 && (word[0] == u'/' || word[0] == u'-');
    std::u16string name = is_switch ? os::Upcase(std::u16string_view(word).substr(1)) : u"";
    auto next = [&](std::optional<std::u16string>& into) {
      if (into || i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (!is_switch) {
      o.positional.push_back(word);
    } else if (name == u"?") {
      o.help = true;
    } else if (name == u"REG:32" || name == u"REG:64") {
      if (view_given) return false;
      view_given = true;
      o.view = name == u"REG:32" ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    } else if (name == u"V" && (op == Op::kAdd || op == Op::kDelete || op == Op::kQuery)) {
      if (!next(o.value)) return false;
    } else if (name == u"VE" && (op == Op::kAdd || op == Op::kDelete || op == Op::kQuery)) {
      o.default_value = true;
    } else if (name == u"VA" && op == Op::kDelete) {
      o.all_values = true;
    } else if (name == u"T" && op == Op::kAdd) {
      if (!next(o.type)) return false;
    } else if (name == u"D" && op == Op::kAdd) {
      if (!next(o.data)) return false;
    } else if (name == u"S" && op == Op::kAdd) {
      std::optional<std::u16string> separator;
      if (!next(separator) || separator->size() != 1) return false;
      o.separator = (*separator)[0];
    } else if (name == u"S" && op == Op::kQuery) {
      o.recurse = true;
    } else if ((name == u"F" && (op == Op::kAdd || op == Op::kDelete)) || (name == u"Y" && op == Op::kExport)) {
      o.force = true;
    } else {
      o.positional.push_back(word);  // a host path that starts with '/'
    }
  }
  int named = (o.value ? 1 : 0) + (o.default_value ? 1 : 0) + (o.all_values ? 1 : 0);
  return named <= 1;
}

// A file named by a Windows path ("C:\…") or a host path.
std::optional<std::string> HostFile(const std::u16string& name) {
  if (os::IsAbsoluteWindowsPath(name)) return os::HostPath(name);
  return os::Utf16ToUtf8(name);
}

std::u16string ValueLine(const std::u16string& name, DWORD type, std::string_view data) {
  return u"    " + (name.empty() ? std::u16string(u"(Default)") : name) + u"    " + TypeName(type) + u"    " +
         DataForQuery(type, data);
}

struct OpenedKey {
  HKEY key = nullptr;
  ~OpenedKey() {
    if (key) RegCloseKey(key);
  }
};

int Add(const Options& o) {
  if (o.positional.size() != 1) return Syntax(u"add");
  std::optional<KeyName> name = ParseKeyName(o.positional[0]);
  // "HKCU\" names no key: a value goes to a root only when the root is
  // named alone.
  if (!name || (name->sub_key.empty() && o.positional[0].find(u'\\') != std::u16string::npos)) return Fail(kBadKey);
  DWORD type = REG_SZ;
  if (o.type) {
    std::optional<DWORD> named = TypeFromName(*o.type);
    if (!named) return Fail("ERROR: Invalid type \"" + os::Utf16ToUtf8(*o.type) + "\".");
    type = *named;
  }
  if (o.separator && type != REG_MULTI_SZ) return Syntax(u"add");
  std::string bytes, problem;
  if (!DataFromText(type, o.data.value_or(u""), o.separator, bytes, problem)) return Fail(problem);

  OpenedKey key;
  LSTATUS status = RegCreateKeyExW(name->root, name->sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS | o.view, nullptr, &key.key, nullptr);
  if (status != ERROR_SUCCESS) return FailStatus(status);
  // Without a value named, the key's default value is set (empty unless /d
  // gives data).
  {
    std::u16string value_name = o.value.value_or(u"");
    DWORD size = 0;
    bool exists = RegQueryValueExW(key.key, value_name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    if (exists && !o.force &&
        !Confirm(u"Value " + (value_name.empty() ? std::u16string(u"(Default)") : value_name) +
                 u" exists, overwrite(Yes/No)?")) {
      Out(kCancelled);
      return 0;
    }
    status = os::RegWriteValue(key.key, value_name, type, bytes);
    if (status != ERROR_SUCCESS) return FailStatus(status);
  }
  Out(kDone);
  return 0;
}

int Delete(const Options& o) {
  if (o.positional.size() != 1) return Syntax(u"delete");
  std::optional<KeyName> name = ParseKeyName(o.positional[0]);
  if (!name || name->sub_key.empty()) return Fail(kBadKey);
  OpenedKey key;
  LSTATUS status = RegOpenKeyExW(name->root, name->sub_key.c_str(), 0, KEY_ALL_ACCESS | o.view, &key.key);
  if (status != ERROR_SUCCESS) return FailStatus(status);

  if (o.value || o.default_value) {
    std::u16string value_name = o.value.value_or(u"");
    if (!o.force && !Confirm(u"Delete the registry value " +
                             (value_name.empty() ? std::u16string(u"(Default)") : value_name) + u" (Yes/No)?")) {
      Out(kCancelled);
      return 0;
    }
    status = RegDeleteValueW(key.key, value_name.c_str());
  } else if (o.all_values) {
    if (!o.force && !Confirm(u"Delete all values under the registry key " + name->Full() + u" (Yes/No)?")) {
      Out(kCancelled);
      return 0;
    }
    os::RegistryBatch batch;
    while (status == ERROR_SUCCESS) {
      WCHAR value_name[16384];
      DWORD chars = 16384;
      status = RegEnumValueW(key.key, 0, value_name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_SUCCESS) status = RegDeleteValueW(key.key, value_name);
    }
    if (status == ERROR_NO_MORE_ITEMS) status = batch.Commit();
  } else {
    if (!o.force && !Confirm(u"Permanently delete the registry key " + name->Full() + u" (Yes/No)?")) {
      Out(kCancelled);
      return 0;
    }
    os::RegistryBatch batch;
    status = RegDeleteTreeW(key.key, nullptr);
    if (status == ERROR_SUCCESS) status = RegDeleteKeyExW(name->root, name->sub_key.c_str(), o.view, 0);
    if (status == ERROR_SUCCESS) status = batch.Commit();
  }
  if (status != ERROR_SUCCESS) return FailStatus(status);
  Out(kDone);
  return 0;
}

struct Query {
  const Options& o;
  std::size_t matches = 0;

  // Prints a key's values (or only the asked one) under its name.
  LSTATUS PrintKey(HKEY key, const std::u16string& full_name, bool only_if_match) {
    std::vector<std::u16string> lines;
    if (o.value || o.default_value) {
      std::u16string value_name = o.value.value_or(u"");
      DWORD type = 0;
      std::string data;
      LSTATUS status = os::RegReadValue(key, value_name, type, data);
      if (status == ERROR_SUCCESS)
        lines.push_back(ValueLine(value_name, type, data));
      else if (o.default_value && status == ERROR_FILE_NOT_FOUND && !only_if_match)
        lines.push_back(u"    (Default)    REG_SZ    (value not set)");
      else if (status != ERROR_FILE_NOT_FOUND)
        return status;
      if (lines.empty() && only_if_match) return ERROR_SUCCESS;
      if (lines.empty()) return ERROR_FILE_NOT_FOUND;
      ++matches;
    } else {
      for (DWORD index = 0;; ++index) {
        std::u16string value_name(16384, u'\0');
        DWORD chars = 16384;
        LSTATUS status = RegEnumValueW(key, index, value_name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) return status;
        value_name.resize(chars);
        DWORD type = 0;
        std::string data;
        status = os::RegReadValue(key, value_name, type, data);
        if (status != ERROR_SUCCESS) return status;
        lines.push_back(ValueLine(value_name, type, data));
      }
    }
    Out("");
    Out16(full_name);
    for (const auto& line : lines) Out16(line);
    return ERROR_SUCCESS;
  }

  LSTATUS SubKeys(HKEY key, std::vector<std::u16string>& names) {
    for (DWORD index = 0;; ++index) {
      WCHAR name[256];
      DWORD chars = 256;
      LSTATUS status = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
      if (status != ERROR_SUCCESS) return status;
      names.emplace_back(name, chars);
    }
  }

  LSTATUS Recurse(HKEY key, const std::u16string& full_name) {
    LSTATUS status = PrintKey(key, full_name, o.value || o.default_value);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::u16string> names;
    status = SubKeys(key, names);
    for (const auto& child_name : names) {
      if (status != ERROR_SUCCESS) break;
      OpenedKey child;
      status = RegOpenKeyExW(key, child_name.c_str(), 0, KEY_READ | o.view, &child.key);
      if (status == ERROR_FILE_NOT_FOUND) {  // deleted meanwhile by another process
        status = ERROR_SUCCESS;
        continue;
      }
      if (status == ERROR_SUCCESS) status = Recurse(child.key, full_name + u"\\" + child_name);
    }
    return status;
  }
};

int RunQuery(const Options& o) {
  if (o.positional.size() != 1) return Syntax(u"query");
  std::optional<KeyName> name = ParseKeyName(o.positional[0]);
  if (!name) return Fail(kBadKey);
  OpenedKey key;
  LSTATUS status = RegOpenKeyExW(name->root, name->sub_key.c_str(), 0, KEY_READ | o.view, &key.key);
  if (status != ERROR_SUCCESS) return FailStatus(status);
  Query query{o};
  if (o.recurse) {
    status = query.Recurse(key.key, name->Full());
    if (status != ERROR_SUCCESS) return FailStatus(status);
    if (o.value || o.default_value) {
      Out("");
      Out("End of search: " + std::to_string(query.matches) + " match(es) found.");
      return query.matches ? 0 : 1;
    }
    return 0;
  }
  status = query.PrintKey(key.key, name->Full(), false);
  if (status != ERROR_SUCCESS) return FailStatus(status);
  if (!o.value && !o.default_value) {
    std::vector<std::u16string> names;
    status = query.SubKeys(key.key, names);
    if (status != ERROR_SUCCESS) return FailStatus(status);
    if (!names.empty()) Out("");
    for (const auto& child : names) Out16(name->Full() + u"\\" + child);
  }
  Out("");
  return 0;
}

int Import(const Options& o) {
  if (o.positional.size() != 1) return Syntax(u"import");
  std::optional<std::string> file = HostFile(o.positional[0]);
  std::string bytes;
  if (!file || !os::ReadWholeHostFile(*file, bytes))
    return Fail("ERROR: Error opening the file. There may be a disk or file system error.");
  std::string error;
  if (!ImportRegFile(bytes, o.view, error)) return Fail(error);
  Out(kDone);
  return 0;
}

int Export(const Options& o) {
  if (o.positional.size() != 2) return Syntax(u"export");
  std::optional<KeyName> name = ParseKeyName(o.positional[0]);
  if (!name) return Fail(kBadKey);
  std::optional<std::string> file = HostFile(o.positional[1]);
  if (!file) return Fail("ERROR: Error opening the file. There may be a disk or file system error.");
  std::u16string text;
  LSTATUS status = ExportKey(*name, o.view, text);
  if (status != ERROR_SUCCESS) return FailStatus(status);
  std::string ignored;
  if (!o.force && os::ReadWholeHostFile(*file, ignored) &&
      !Confirm(u"File " + o.positional[1] + u" already exists. Overwrite (Yes/No)?")) {
    Out(kCancelled);
    return 0;
  }
  if (!os::WriteHostFileAtomically(*file, EncodeRegFile(text)))
    return Fail("ERROR: Error opening the file. There may be a disk or file system error.");
  Out(kDone);
  return 0;
}

constexpr char kUsage[] =
    "REG Operation [Parameter List]\n"
    "\n"
    "  Operation  [ ADD | DELETE | QUERY | IMPORT | EXPORT ]\n"
    "\n"
    "REG ADD KeyName [{/v ValueName | /ve}] [/t Type] [/s Separator] [/d Data] [/f] [/reg:32 | /reg:64]\n"
    "REG DELETE KeyName [{/v ValueName | /ve | /va}] [/f] [/reg:32 | /reg:64]\n"
    "REG QUERY KeyName [{/v ValueName | /ve}] [/s] [/reg:32 | /reg:64]\n"
    "REG IMPORT FileName [/reg:32 | /reg:64]\n"
    "REG EXPORT KeyName FileName [/y] [/reg:32 | /reg:64]\n"
    "\n"
    "  KeyName  ROOTKEY\\SubKey, ROOTKEY one of HKLM, HKCU, HKCR, HKU\n"
    "  Type     REG_SZ, REG_MULTI_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE\n"
    "\n"
    "Return code: 0 - Successful, 1 - Failed";

}  // namespace

int RunReg(const std::vector<std::u16string>& args) {
  if (args.empty()) return Fail("ERROR: Invalid syntax.\nType \"REG /?\" for usage.");
  std::u16string operation = os::Upcase(args[0]);
  if (operation == u"/?" || operation == u"-?") {
    Out(kUsage);
    return 0;
  }
  Op op;
  if (operation == u"ADD")
    op = Op::kAdd;
  else if (operation == u"DELETE")
    op = Op::kDelete;
  else if (operation == u"QUERY")
    op = Op::kQuery;
  else if (operation == u"IMPORT")
    op = Op::kImport;
  else if (operation == u"EXPORT")
    op = Op::kExport;
  else
    return Fail("ERROR: Invalid syntax.\nType \"REG /?\" for usage.");
  Options o;
  if (!ParseOptions(op, args, o)) return Syntax(operation);
  if (o.help) {
    Out(kUsage);
    return 0;
  }
  switch (op) {
    case Op::kAdd: return Add(o);
    case Op::kDelete: return Delete(o);
    case Op::kQuery: return RunQuery(o);
    case Op::kImport: return Import(o);
    case Op::kExport: return Export(o);
  }
  return 1;
}

}  // namespace regtool
