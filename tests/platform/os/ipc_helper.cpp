// The other process of the IPC tests. Each mode serves or uses one facility
// and reports on standard output, one line per step; it ends when its
// standard input closes (or when the test kills it).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/os/named_pipe.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/shared_memory.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "tests/platform/os/fake_window_host.h"
#include "tests/platform/os/hex_text.h"

namespace {

using ipctest::Hex;
using ipctest::Unhex;

void Say(const std::string& line) {
  std::string text = line + "\n";
  (void)!::write(1, text.data(), text.size());
}

void WaitForInputEnd() {
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
}

std::u16string Wide(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

// pipe-serve NAME REPLY-HEX|silent: one client; prints what it wrote.
int PipeServe(const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  std::u16string name = u"\\\\.\\pipe\\" + Wide(args[0].c_str());
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 512,
                                 512, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    Say("error " + std::to_string(GetLastError()));
    return 1;
  }
  Say("ready");
  if (!os::ConnectNamedPipeWithin(pipe, 10000)) return 1;
  char buffer[1024];
  DWORD got = 0;
  if (!os::ReadFileWithin(pipe, buffer, sizeof buffer, &got, 10000)) return 1;
  Say("got " + Hex(buffer, got));
  if (args[1] != "silent") {
    std::string reply = Unhex(args[1]);
    DWORD wrote = 0;
    WriteFile(pipe, reply.data(), static_cast<DWORD>(reply.size()), &wrote, nullptr);
  }
  WaitForInputEnd();
  CloseHandle(pipe);
  return 0;
}

// shm-write NAME TEXT: creates the 256-byte block (or opens it), writes the
// text and holds the block until told to end.
int SharedMemoryWrite(const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  std::u16string name = Wide(args[0].c_str());
  HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256,
                                    name.c_str());
  if (!block) {
    Say("error " + std::to_string(GetLastError()));
    return 1;
  }
  DWORD created_error = GetLastError();
  auto* view = static_cast<char*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!view) return 1;
  std::strncpy(view, args[1].c_str(), 255);
  Say("ready " + std::to_string(created_error));
  WaitForInputEnd();
  UnmapViewOfFile(view);
  CloseHandle(block);
  return 0;
}

// shm-empty NAME: opens the block, prints its text and empties it, as the
// running window's reader does.
int SharedMemoryEmpty(const std::vector<std::string>& args) {
  if (args.empty()) return 2;
  std::u16string name = Wide(args[0].c_str());
  HANDLE block = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  if (!block) {
    Say("error " + std::to_string(GetLastError()));
    return 1;
  }
  auto* view = static_cast<char*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!view) return 1;
  Say("text " + std::string(view, strnlen(view, 256)));
  view[0] = 0;
  UnmapViewOfFile(view);
  CloseHandle(block);
  return 0;
}

bool Has(const std::vector<std::string>& args, const char* flag) {
  for (auto& a : args)
    if (a == flag) return true;
  return false;
}

// window CLASS CAPTION [shown] [foreign] [hang]: one top-level window; every
// call it handles is printed. "foreign" refuses every peer as another user's;
// "hang" keeps its UI thread busy until the input ends.
int Window(const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  if (Has(args, "foreign")) os::SetExpectedPeerUidForTesting(geteuid() + 1);
  auto host = std::make_shared<ipctest::FakeWindowHost>(Say);
  os::WindowInfo info{os::Utf8ToUtf16(args[0]), os::Utf8ToUtf16(args[1]), Has(args, "shown"), true};
  HWND window = os::RegisterWindow(host, info);
  if (Has(args, "hang")) host->Hang();
  Say(window ? "ready" : "error");
  WaitForInputEnd();
  host->Release();
  host->Drain();
  os::UnregisterWindow(window);
  Say("end");
  return 0;
}

// find-send CLASS CAPTION MESSAGE WPARAM LPARAM
int FindAndSend(const std::vector<std::string>& args) {
  if (args.size() < 5) return 2;
  std::u16string class_name = os::Utf8ToUtf16(args[0]), caption = os::Utf8ToUtf16(args[1]);
  HWND window = FindWindowW(class_name.c_str(), caption.c_str());
  Say(window ? "found" : "none");
  if (!window) return 1;
  LRESULT result = SendMessageW(window, std::stoul(args[2]), std::stoul(args[3]), std::stol(args[4]));
  Say("result " + std::to_string(result));
  return 0;
}

// broadcast NAME LPARAM: posts the registered message to every window.
int Broadcast(const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  std::u16string name = os::Utf8ToUtf16(args[0]);
  UINT id = RegisterWindowMessageW(name.c_str());
  Say("id " + std::to_string(id));
  Say(PostMessageW(HWND_BROADCAST, id, 0, std::stol(args[1])) ? "posted" : "failed");
  return 0;
}

// message-id NAME...: the registered id of each name.
int MessageIds(const std::vector<std::string>& args) {
  for (auto& a : args) {
    std::u16string name = os::Utf8ToUtf16(a);
    Say(std::to_string(RegisterWindowMessageW(name.c_str())));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (mode == "pipe-serve") return PipeServe(args);
  if (mode == "shm-write") return SharedMemoryWrite(args);
  if (mode == "shm-empty") return SharedMemoryEmpty(args);
  if (mode == "window") return Window(args);
  if (mode == "find-send") return FindAndSend(args);
  if (mode == "broadcast") return Broadcast(args);
  if (mode == "message-id") return MessageIds(args);
  return 2;
}
