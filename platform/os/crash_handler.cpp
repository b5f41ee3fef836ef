#include "platform/os/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

extern char** environ;

#include "platform/os/layer_log.h"
#include "platform/os/host_environment.h"
#include "platform/os/module_file.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace os {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kTextMax = 4096;

// Prepared at install time; only read in the handler.
struct Prepared {
  char version_dashed[130];
  char folder_windows[512];  // the program folder, Windows form, with its '\'
  char folder_host[1024];    // the same on the host, with its '/'
  char reporter[512];        // "./Morvast.exe Orlenmark.ini"
  long utc_offset_seconds;
  std::vector<std::string>* environment;  // the child's, without the command line
  std::vector<std::string>* message_command;
};
Prepared g_prepared;
std::atomic<int> g_entered{0};

// A fixed buffer that only async-signal-safe code writes.
struct Text {
  char data[kTextMax];
  std::size_t size = 0;
  void Add(const char* text) {
    while (*text && size + 1 < kTextMax) data[size++] = *text++;
    data[size] = 0;
  }
  void Add(char c) {
    if (size + 1 < kTextMax) data[size++] = c;
    data[size] = 0;
  }
  void Dec(unsigned long long value, int width = 0) { Digits(value, 10, width); }
  void Hex(unsigned long long value) {
    Add("0x");
    Digits(value, 16, 0);
  }
  // `value` in `base`, zero-padded to `width` digits.
  void Digits(unsigned long long value, unsigned base, int width) {
    char digits[64];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value);
    for (int i = n; i < width; ++i) Add('0');
    while (n) Add(digits[--n]);
  }
  void Clear() {
    size = 0;
    data[0] = 0;
  }
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool WriteText(int fd, const Text& text) { return WriteAll(fd, text.data, text.size); }

struct LocalTime {
  long long year;
  unsigned month, day, hour, minute, second, millisecond;
};

// Civil date from a day count (days since 1970-01-01), pure arithmetic.
LocalTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  long long seconds = static_cast<long long>(now.tv_sec) + g_prepared.utc_offset_seconds;
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  LocalTime t;
  t.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hour = static_cast<unsigned>(rest / 3600);
  t.minute = static_cast<unsigned>(rest / 60 % 60);
  t.second = static_cast<unsigned>(rest % 60);
  t.millisecond = static_cast<unsigned>(now.tv_nsec / 1000000);
  return t;
}

// "YYYY-MM-DD hh?mm?ss!mmm" with `time_separator` for ? and
// `millisecond_separator` for ! (a file name cannot hold ':').
void AddTime(Text& out, const LocalTime& t, char time_separator, char millisecond_separator) {
  out.Dec(static_cast<unsigned long long>(t.year), 4);
  out.Add('-');
  out.Dec(t.month, 2);
  out.Add('-');
  out.Dec(t.day, 2);
  out.Add(' ');
  out.Dec(t.hour, 2);
  out.Add(time_separator);
  out.Dec(t.minute, 2);
  out.Add(time_separator);
  out.Dec(t.second, 2);
  out.Add(millisecond_separator);
  out.Dec(t.millisecond, 3);
}

// "%s %04d-%02d-%02d %02d-%02d-%02d-%03d" + ".dmp"
void DumpName(Text& name, const LocalTime& t) {
  name.Add(g_prepared.version_dashed);
  name.Add(' ');
  AddTime(name, t, '-', '-');
  name.Add(".dmp");
}

void AddRegisters(Text& out, const ucontext_t* context) {
  if (!context) return;
#if defined(__x86_64__)
  static const struct {
    const char* name;
    int index;
  } kRegs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
               {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
               {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
               {"r14", REG_R14}, {"r15", REG_R15}, {"efl", REG_EFL}};
  for (const auto& reg : kRegs) {
    out.Add(reg.name);
    out.Add('=');
    out.Hex(static_cast<unsigned long long>(context->uc_mcontext.gregs[reg.index]));
    out.Add('\n');
  }
#elif defined(__aarch64__)
  out.Add("pc=");
  out.Hex(context->uc_mcontext.pc);
  out.Add("\nsp=");
  out.Hex(context->uc_mcontext.sp);
  out.Add('\n');
  for (int i = 0; i < 31; ++i) {
    out.Add('x');
    out.Dec(static_cast<unsigned>(i));
    out.Add('=');
    out.Hex(context->uc_mcontext.regs[i]);
    out.Add('\n');
  }
#endif
}

unsigned long long StackPointer(const ucontext_t* context) {
  if (!context) return 0;
#if defined(__x86_64__)
  return static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return context->uc_mcontext.sp;
#else
  return 0;
#endif
}

// Copies /proc/self/maps into the dump.
bool AddFile(int out, const char* path) {
  int in = open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return true;  // nothing to add is not a failed dump
  char buffer[4096];
  bool ok = true;
  for (;;) {
    ssize_t got = read(in, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(got))) {
      ok = false;
      break;
    }
  }
  close(in);
  return ok;
}

bool WriteDump(int fd, int signal_number, const siginfo_t* info, const ucontext_t* context,
               const LocalTime& t) {
  Text head;
  head.Add("Orlenmark crash dump 1\nversion: ");
  head.Add(g_prepared.version_dashed);
  head.Add("\nsignal: ");
  head.Dec(static_cast<unsigned>(signal_number));
  head.Add(" code: ");
  head.Dec(static_cast<unsigned>(info ? info->si_code : 0));
  head.Add(" address: ");
  head.Hex(info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
  head.Add("\nprocess: ");
  head.Dec(static_cast<unsigned>(getpid()));
  head.Add(" thread: ");
  head.Dec(static_cast<unsigned long long>(syscall(SYS_gettid)));
  head.Add("\ntime: ");
  AddTime(head, t, ':', '.');
  head.Add("\n[registers]\n");
  AddRegisters(head, context);
  if (!WriteText(fd, head)) return false;

  // Return addresses of the faulting thread (backtrace was warmed up at install).
  Text frames;
  frames.Add("[backtrace]\n");
  void* addresses[64];
  int count = backtrace(addresses, 64);
  for (int i = 0; i < count; ++i) {
    frames.Hex(reinterpret_cast<unsigned long long>(addresses[i]));
    frames.Add('\n');
  }
  if (!WriteText(fd, frames)) return false;

  // The top of the faulting thread's stack, read so that a bad pointer gives
  // an error instead of a second fault.
  Text stack;
  unsigned long long sp = StackPointer(context);
  stack.Add("[stack ");
  stack.Hex(sp);
  stack.Add("]\n");
  unsigned long long words[128];
  iovec local{words, sizeof(words)};
  iovec remote{reinterpret_cast<void*>(sp), sizeof(words)};
  ssize_t got = sp ? process_vm_readv(getpid(), &local, 1, &remote, 1, 0) : -1;
  for (ssize_t i = 0; got > 0 && i < got / 8; ++i) {
    stack.Hex(words[i]);
    stack.Add(i % 4 == 3 ? '\n' : ' ');
  }
  stack.Add("\n[maps]\n");
  if (!WriteText(fd, stack)) return false;
  return AddFile(fd, "/proc/self/maps");
}

// fork without the library's fork handlers, which may take locks the crashed
// thread holds.
pid_t RawFork() { return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); }

void QuietStreams() {
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    if (null > 2) close(null);
  }
  syscall(SYS_close_range, 3u, ~0u, 0u);
}

// A child running `argv` with its standard streams on /dev/null. A detached
// one gets a process group of its own and none of the handler's blocked signals.
pid_t StartChild(char* const argv[], char* const envp[], bool detached) {
  pid_t child = RawFork();
  if (child == 0) {
    if (detached) setpgid(0, 0);
    QuietStreams();
    if (detached) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    execve(argv[0], argv, envp);
    _exit(127);
  }
  return child;
}

void ShowMessage() {
  auto* command = g_prepared.message_command;
  if (!command || command->empty()) return;
  char* argv[16];
  std::size_t n = 0;
  for (; n < command->size() && n < 15; ++n) argv[n] = (*command)[n].data();
  argv[n] = nullptr;
  pid_t child = StartChild(argv, environ, false);
  if (child > 0) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void StartReporter(const Text& dump_windows_path) {
  // "%s,%s": the reporter and the dump's full path.
  static Text line;
  line.Clear();
  line.Add(g_prepared.reporter);
  line.Add(',');
  line.Add(dump_windows_path.data);

  static Text command_line_variable;
  command_line_variable.Clear();
  command_line_variable.Add("ORLENMARK_COMMAND_LINE=");
  command_line_variable.Add(line.data);

  // The Windows rules on this text come down to splitting at blanks: neither
  // the reporter text nor a Windows path holds a quotation mark.
  static Text split;
  split.Clear();
  split.Add(line.data);
  char* argv[64];
  std::size_t argc = 0;
  char* p = split.data;
  while (*p && argc < 63) {
    while (*p == ' ' || *p == '\t') *p++ = 0;
    if (!*p) break;
    argv[argc++] = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  argv[argc] = nullptr;
  if (argc == 0) return;

  char* envp[256];
  std::size_t envc = 0;
  for (auto& entry : *g_prepared.environment) {
    if (envc >= 254) break;
    envp[envc++] = entry.data();
  }
  envp[envc++] = command_line_variable.data;
  envp[envc] = nullptr;

  StartChild(argv, envp, true);  // "./Morvast.exe": from the current folder
}

std::atomic<long> g_handling_thread{0};

void Handler(int signal_number, siginfo_t* info, void* raw_context) {
  // The fatal signals are blocked while this runs, so a fault inside it ends
  // the process at once; a crash of another thread meanwhile waits here.
  if (g_entered.fetch_add(1) != 0) {
    if (g_handling_thread.load() != syscall(SYS_gettid))
      for (;;) pause();
  } else {
    g_handling_thread = syscall(SYS_gettid);
    ShowMessage();
    LocalTime t = LocalNow();
    Text name;
    DumpName(name, t);
    Text host_path;
    host_path.Add(g_prepared.folder_host);
    host_path.Add(name.data);
    int fd = open(host_path.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      bool written = WriteDump(fd, signal_number, info, static_cast<ucontext_t*>(raw_context), t);
      if (written) {
        Text windows_path;
        windows_path.Add(g_prepared.folder_windows);
        windows_path.Add(name.data);
        StartReporter(windows_path);
      }
      close(fd);
    }
  }
  for (int s : kSignals) signal(s, SIG_DFL);
  raise(signal_number);  // delivered with the default action once we return
}

void CopyText(char* target, std::size_t size, const std::string& text) {
  std::size_t n = std::min(size - 1, text.size());
  std::memcpy(target, text.data(), n);
  target[n] = 0;
}

}  // namespace

namespace {
// The calling thread's alternate stack, released when the thread ends.
struct AlternateStack {
  void* memory = nullptr;
  ~AlternateStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory);
  }
};
thread_local AlternateStack t_alternate_stack;
}  // namespace

void PrepareThreadForCrashes() {
  constexpr std::size_t kSize = 64 * 1024;
  if (t_alternate_stack.memory) return;
  stack_t stack{};
  stack.ss_sp = std::malloc(kSize);
  stack.ss_size = kSize;
  if (!stack.ss_sp) return;
  if (sigaltstack(&stack, nullptr) != 0) {
    os::layer_log::Warn("crash handler: no alternate stack for this thread: {}", std::strerror(errno));
    std::free(stack.ss_sp);
    return;
  }
  t_alternate_stack.memory = stack.ss_sp;
}

void InstallCrashHandler(const CrashHandlerSetup& setup) {
  std::string version = Utf16ToUtf8(setup.version_text);
  for (char& c : version)
    if (c == '.') c = '-';
  CopyText(g_prepared.version_dashed, sizeof(g_prepared.version_dashed), version);

  // The folder as GetModuleFileNameW (NULL, buffer, 128) reports the program
  // file, cut after its last backslash.
  char16_t module[128];
  GetModuleFileNameW(nullptr, module, 128);
  std::u16string folder(module);
  auto slash = folder.rfind(u'\\');
  folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
  CopyText(g_prepared.folder_windows, sizeof(g_prepared.folder_windows), Utf16ToUtf8(folder));
  std::string host = folder.empty() ? std::string() : HostPath(folder).value_or(std::string());
  if (!host.empty() && host.back() != '/') host += '/';
  CopyText(g_prepared.folder_host, sizeof(g_prepared.folder_host), host);
  CopyText(g_prepared.reporter, sizeof(g_prepared.reporter), Utf16ToUtf8(setup.reporter));

  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  g_prepared.utc_offset_seconds = local.tm_gmtoff;

  auto* environment = new std::vector<std::string>(HostChildEnvironment());
  std::erase_if(*environment, [](const std::string& e) {
    return e.rfind("ORLENMARK_COMMAND_LINE=", 0) == 0 || e.rfind("ORLENMARK_SHOW_WINDOW=", 0) == 0 ||
           e.rfind("ORLENMARK_CREATION_FLAGS=", 0) == 0;
  });
  environment->push_back("ORLENMARK_SHOW_WINDOW=10");
  environment->push_back("ORLENMARK_CREATION_FLAGS=134217728");  // CREATE_NO_WINDOW
  g_prepared.environment = environment;
  auto* message = new std::vector<std::string>(setup.message_command);
  if (!message->empty() && message->front().find('/') == std::string::npos)
    message->front() = ExecutableHostDir() + "/" + message->front();
  g_prepared.message_command = message;

  void* warm[4];
  backtrace(warm, 4);  // loads the unwinder now, not in the handler

  PrepareThreadForCrashes();
  struct sigaction action {};
  action.sa_sigaction = Handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  os::layer_log::Info("crash handler installed; dumps go to {}", host);
}

}  // namespace os
