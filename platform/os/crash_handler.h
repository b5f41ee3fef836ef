// The crash handler: on a fatal signal, write the dump file where the system
// names it and start the crash reporter.
//
// Installed as the program entry's first step. On SIGSEGV, SIGBUS, SIGILL,
// SIGFPE or SIGABRT (an uncaught C++ exception ends in abort()) of any thread,
// once per process, on an alternate stack and with async-signal-safe calls
// only:
//   1. the message helper, when one is set, is started and waited for (a
//      crashed process cannot show a window itself);
//   2. the dump "<version with '.' as '-'> YYYY-MM-DD HH-MM-SS-mmm.dmp" (local
//      time) is written into the program folder as GetModuleFileNameW (NULL,
//      buffer, 128) gives it, cut after its last '\';
//   3. only when the dump was written: the reporter's command line
//      "<reporter>,<dump's Windows path>" is split by the Windows rules into
//      an argument vector, and its first element (for example
//      "./Morvast.exe", taken from the current folder) is started in a
//      process group of its own, not waited for;
//   4. the signal is raised again with its default action, so the exit status
//      shows it.
// Everything that needs memory, locks or settings is prepared here, at
// install time: the folder, the local time's offset from UTC, the child's
// environment. See docs/ARCHITECTURE.md for what the dump holds.
#pragma once

#include <string>
#include <vector>

namespace os {

struct CrashHandlerSetup {
  std::u16string version_text;   // "1.0.0.42811"
  std::u16string reporter;       // "./Morvast.exe Orlenmark.ini"
  // The program that tells the user (the UI kit's message helper) and its
  // arguments; nothing is shown while empty. A program name without '/' is
  // the program of that name in this program's own folder.
  std::vector<std::string> message_command;
};

void InstallCrashHandler(const CrashHandlerSetup& setup);

// Gives the calling thread an alternate signal stack, so that a stack
// overflow on it still reaches the handler. Threads made by CreateThread get
// one; the installing thread too.
void PrepareThreadForCrashes();

}  // namespace os
