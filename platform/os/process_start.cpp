// Starting processes: from a Windows command line (CreateProcessW), from a
// Windows argument vector (os::StartProgram) and host helpers
// (os::StartHostProgram). Every start goes through Spawn below.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <optional>

#include "platform/os/layer_log.h"
#include "platform/os/command_line.h"
#include "platform/os/environment.h"
#include "platform/os/host_environment.h"
#include "platform/os/known_folders.h"
#include "platform/os/last_error.h"
#include "platform/os/module_file.h"
#include "platform/os/paths.h"
#include "platform/os/process_table.h"
#include "platform/os/program_files.h"
#include "platform/os/processes.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace os {
namespace {

struct SpawnRequest {
  std::string path;               // host path, or a name searched on the host PATH
  bool search_host_path = false;  // posix_spawnp
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> extra_env;
  std::optional<std::string> current_dir;  // host path
  bool inherit_std_streams = false;
  std::u16string image_name;  // the name snapshots show
};

std::vector<std::string> ChildEnvironment(const SpawnRequest& request) {
  std::vector<std::string> block = HostChildEnvironment();
  for (const auto& [name, value] : request.extra_env) {
    std::string prefix = name + "=";
    std::erase_if(block, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    block.push_back(prefix + value);
  }
  return block;
}

HANDLE Spawn(const SpawnRequest& request) {
  BecomeSubreaper();
  std::vector<std::string> env_strings = ChildEnvironment(request);
  const std::string token = NewStartToken();
  const std::string token_prefix = std::string(kStartTokenVariable) + "=";
  std::erase_if(env_strings, [&](const std::string& e) { return e.rfind(token_prefix, 0) == 0; });
  env_strings.push_back(token_prefix + token);
  std::vector<char*> env;
  for (auto& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_strings = request.argv;
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!request.inherit_std_streams) {
    // A Windows GUI program's children get no console; above all nothing may
    // write into our standard output, which carries the framed reply.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // Nothing of ours but the standard streams reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (request.current_dir) posix_spawn_file_actions_addchdir_np(&actions, request.current_dir->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);  // a process group of its own
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = request.search_host_path
               ? posix_spawnp(&pid, request.path.c_str(), &actions, &attr, argv.data(), env.data())
               : posix_spawn(&pid, request.path.c_str(), &actions, &attr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    os::layer_log::Error("processes: cannot start {}: {}", request.path, std::strerror(rc));
    SetLastError(WinErrorFromErrno(rc));
    return nullptr;
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    os::layer_log::Error("processes: no pidfd for {} ({}): {}", pid, request.path, std::strerror(errno));
  } else {
    fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  }
  auto process = RegisterStartedChild(pid, pidfd, request.image_name, token);
  return NewHandle(process);
}

}  // namespace

bool HasFolder(std::u16string_view token) {
  return token.find_first_of(u"\\/:") != std::u16string_view::npos;
}

static std::u16string CurrentWindowsDir() {
  char buffer[PATH_MAX];
  return WindowsPath(getcwd(buffer, sizeof(buffer)) ? buffer : "/");
}

// Finds the program file of a command line's first token, the way Windows
// does for the names the program uses.
bool ResolveProgram(std::u16string token, Resolved& out) {
  if (token.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::u16string name = FileNameOfPath(NormalizeSeparators(token));
  if (name.find(u'.') == std::u16string::npos) {
    token += u".exe";
    name += u".exe";
  }
  std::vector<std::u16string> candidates;
  if (HasFolder(token)) {
    candidates.push_back(token);
  } else {
    std::vector<std::u16string> folders = {ProgramFolder(), CurrentWindowsDir(), SystemFolder(), WindowsFolder()};
    if (auto path = WindowsEnvironmentVariable(u"Path")) {
      std::size_t begin = 0;
      while (begin <= path->size()) {
        std::size_t end = path->find(u';', begin);
        if (end == std::u16string::npos) end = path->size();
        if (end > begin) folders.push_back(path->substr(begin, end - begin));
        begin = end + 1;
      }
    }
    for (const auto& folder : folders) candidates.push_back(JoinPath(folder, token));
  }
  for (const auto& candidate : candidates) {
    auto host = HostPath(candidate);
    struct stat st;
    if (!host || stat(host->c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      os::layer_log::Error("processes: \"{}\" is a folder, not a program", Utf16ToUtf8(candidate));
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    out.host = *host;
    out.image_name = name;
    return true;
  }
  os::layer_log::Error("processes: program \"{}\" not found", Utf16ToUtf8(token));
  SetLastError(ERROR_FILE_NOT_FOUND);
  return false;
}

static bool ReadHead(const std::string& host, std::string& head) {
  FILE* file = std::fopen(host.c_str(), "rb");
  if (!file) return false;
  char buffer[256];
  std::size_t got = std::fread(buffer, 1, sizeof(buffer), file);
  std::fclose(file);
  head.assign(buffer, got);
  return true;
}
static bool IsElf(const std::string& head) { return head.size() >= 4 && head.compare(0, 4, "\x7f" "ELF") == 0; }
static bool IsScript(const std::string& head) { return head.size() >= 2 && head.compare(0, 2, "#!") == 0; }

bool LooksRunnable(const std::string& host) {
  std::string head;
  return ReadHead(host, head) && (IsElf(head) || IsScript(head));
}

// What runs the file: the file itself (ELF) or its "#!" interpreter. Windows
// runs a program whatever its mode bits, so a downloaded ELF file gets its
// owner's execute bit.
bool PrepareRunnable(const std::string& host, std::vector<std::string>& launcher) {
  std::string head;
  if (!ReadHead(host, head)) {
    SetLastError(WinErrorFromErrno(errno));
    os::layer_log::Error("processes: cannot read {}: {}", host, std::strerror(errno));
    return false;
  }
  if (IsElf(head)) {
    if (access(host.c_str(), X_OK) != 0) {
      struct stat st;
      if (stat(host.c_str(), &st) != 0 || chmod(host.c_str(), st.st_mode | S_IXUSR) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        os::layer_log::Error("processes: cannot make {} executable: {}", host, std::strerror(errno));
        return false;
      }
      os::layer_log::Info("processes: made {} executable", host);
    }
    launcher = {host};
    return true;
  }
  if (IsScript(head)) {
    std::string line = head.substr(2, head.find('\n') == std::string::npos ? std::string::npos
                                                                           : head.find('\n') - 2);
    auto skip = [&](std::size_t i) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      return i;
    };
    std::size_t start = skip(0);
    std::size_t end = line.find_first_of(" \t\r", start);
    std::string interpreter = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string argument;
    if (end != std::string::npos) {
      std::size_t arg_start = skip(end);
      argument = line.substr(arg_start);
      while (!argument.empty() && (argument.back() == ' ' || argument.back() == '\t' || argument.back() == '\r'))
        argument.pop_back();
    }
    if (interpreter.empty() || access(interpreter.c_str(), X_OK) != 0) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      os::layer_log::Error("processes: {}: interpreter \"{}\" cannot run", host, interpreter);
      return false;
    }
    launcher = {interpreter};
    if (!argument.empty()) launcher.push_back(argument);
    launcher.push_back(host);
    return true;
  }
  SetLastError(ERROR_BAD_EXE_FORMAT);
  os::layer_log::Error("processes: {} is neither an ELF program nor a script", host);
  return false;
}

namespace {

// A spawn request for a Windows program and its Windows argument vector.
bool WindowsProgramRequest(const std::u16string& token, const std::vector<std::u16string>& windows_argv,
                           SpawnRequest& request) {
  Resolved resolved;
  if (!ResolveProgram(token, resolved)) return false;
  std::vector<std::string> launcher;
  if (!PrepareRunnable(resolved.host, launcher)) return false;
  request.path = launcher.front();
  request.image_name = resolved.image_name;
  if (launcher.size() == 1) {
    // argv[0] keeps the Windows text the program was named by.
    for (const auto& a : windows_argv) request.argv.push_back(Utf16ToUtf8(a));
    if (request.argv.empty()) request.argv.push_back(Utf16ToUtf8(token));
  } else {
    request.argv = launcher;
    for (std::size_t i = 1; i < windows_argv.size(); ++i) request.argv.push_back(Utf16ToUtf8(windows_argv[i]));
  }
  return true;
}

}  // namespace

HANDLE StartProgram(const std::u16string& program, const std::vector<std::u16string>& arguments) {
  std::vector<std::u16string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  SpawnRequest request;
  if (!WindowsProgramRequest(program, argv, request)) return nullptr;
  request.extra_env = {{"ORLENMARK_COMMAND_LINE", Utf16ToUtf8(JoinCommandLine(argv))}};
  return Spawn(request);
}

HANDLE StartHostProgram(const std::string& program, const std::vector<std::string>& arguments) {
  SpawnRequest request;
  request.path = program;
  request.search_host_path = program.find('/') == std::string::npos;
  request.argv = {program};
  request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  request.image_name = Utf8ToUtf16(program.substr(program.rfind('/') == std::string::npos ? 0 : program.rfind('/') + 1));
  return Spawn(request);
}

}  // namespace os

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, void*, void*, BOOL inherit_handles,
                    DWORD creation_flags, LPVOID, LPCWSTR current_directory, LPSTARTUPINFOW startup_info,
                    LPPROCESS_INFORMATION process_information) {
  std::u16string line = command_line ? std::u16string(command_line) : std::u16string();
  std::vector<std::u16string> argv = os::SplitCommandLine(line);
  std::u16string token;
  if (application_name && *application_name) {
    token = application_name;
    if (argv.empty()) argv.push_back(token);
  } else if (!argv.empty()) {
    token = argv.front();
  }
  if (token.empty()) {
    os::layer_log::Error("processes: CreateProcessW without a program");
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  os::SpawnRequest request;
  if (!os::WindowsProgramRequest(token, argv, request)) return FALSE;
  if (current_directory && *current_directory) {
    auto host = os::HostPath(current_directory);
    if (!host) {
      SetLastError(ERROR_DIRECTORY);
      os::layer_log::Error("processes: no such folder \"{}\"", os::Utf16ToUtf8(current_directory));
      return FALSE;
    }
    request.current_dir = *host;
  }
  DWORD show = SW_SHOWDEFAULT;
  if (startup_info && (startup_info->dwFlags & STARTF_USESHOWWINDOW)) show = startup_info->wShowWindow;
  request.inherit_std_streams =
      inherit_handles && startup_info && (startup_info->dwFlags & STARTF_USESTDHANDLES);
  request.extra_env = {
      {"ORLENMARK_COMMAND_LINE", os::Utf16ToUtf8(line.empty() ? token : line)},
      {"ORLENMARK_SHOW_WINDOW", std::to_string(show)},
      {"ORLENMARK_CREATION_FLAGS", std::to_string(creation_flags)},
  };
  HANDLE process = os::Spawn(request);
  if (!process) return FALSE;
  auto object = os::ObjectAs<os::Process>(process);
  if (process_information) {
    process_information->hProcess = process;
    process_information->hThread = os::NewHandle(std::make_shared<os::PrimaryThread>(object));
    process_information->dwProcessId = static_cast<DWORD>(object->pid());
    process_information->dwThreadId = static_cast<DWORD>(object->pid());  // the main thread's id is the pid
  } else {
    CloseHandle(process);
  }
  return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD process_id) {
  auto object = os::OpenProcessObject(static_cast<pid_t>(process_id));
  if (!object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return os::NewHandle(object);
}

namespace {
std::shared_ptr<os::Process> ProcessOf(HANDLE handle) {
  if (auto process = os::ObjectAs<os::Process>(handle)) return process;
  if (auto thread = os::ObjectAs<os::PrimaryThread>(handle)) return thread->process();
  return nullptr;
}
}  // namespace

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
  if (!exit_code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == GetCurrentProcess()) {
    *exit_code = STILL_ACTIVE;
    return TRUE;
  }
  auto object = ProcessOf(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exit_code = object->ExitCode();
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exit_code) {
  auto object = ProcessOf(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (object->Ended()) return TRUE;
  object->SetTerminateCode(exit_code);
  if (syscall(SYS_pidfd_send_signal, object->pidfd(), SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
    os::layer_log::Error("processes: cannot end {}: {}", object->pid(), std::strerror(errno));
    SetLastError(os::WinErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  if (process == GetCurrentProcess()) return GetCurrentProcessId();
  auto object = ProcessOf(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(object->pid());
}

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }  // the pseudo handle, as on Windows

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void GetStartupInfoW(LPSTARTUPINFOW startup_info) {
  if (!startup_info) return;
  std::memset(startup_info, 0, sizeof(*startup_info));
  startup_info->cb = sizeof(*startup_info);
  startup_info->dwFlags = STARTF_USESHOWWINDOW;
  startup_info->wShowWindow = SW_SHOWDEFAULT;
}
