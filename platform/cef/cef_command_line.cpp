/*
 * Splits a command line into the program name, switches and plain arguments, either from an argv
 * array or from this process's own entry in /proc. Switches live in a map for lookup and in a
 * separate list for order; both are written only through AppendSwitchWithValue, which keeps each
 * name in the list once.
 */
#include "platform/cef/cef_command_line.h"

#include <fstream>
#include <iterator>
#include <string>

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CefCommandLine(); }

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  CefRefPtr<CefCommandLine> line = CreateCommandLine();
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The kernel ends every argument with a NUL, so the last one is stored too and empty ones
    // survive.
    if (all[i] == '\0') {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<const char*> argv;
  // These pointers borrow from args, which must stay unchanged until InitFromArgv has copied the
  // texts.
  for (const auto& a : args) argv.push_back(a.c_str());
  line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  return line;
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
  switches_.clear();
  order_.clear();
  arguments_.clear();
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    if (i == 0) {
      program_ = CefString(arg);
      continue;
    }
    // A bare "--" is kept as a plain argument and does not end switch parsing.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      auto eq = arg.find('=');
      if (eq == std::string::npos) AppendSwitch(CefString(arg.substr(2)));
      else AppendSwitchWithValue(CefString(arg.substr(2, eq - 2)), CefString(arg.substr(eq + 1)));
    } else {
      arguments_.emplace_back(arg);
    }
  }
}

bool CefCommandLine::HasSwitch(const CefString& name) const { return switches_.count(name) != 0; }

CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
  auto it = switches_.find(name);
  // A switch without a value also gives an empty string; HasSwitch tells the two cases apart.
  return it == switches_.end() ? CefString() : it->second;
}

void CefCommandLine::AppendSwitch(const CefString& name) { AppendSwitchWithValue(name, CefString()); }

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value) {
  // Tested before the assignment below, which inserts the name; a repeated switch keeps its first
  // place but takes the newest value.
  if (!switches_.count(name)) order_.push_back(name);
  switches_[name] = value;
}

void CefCommandLine::GetSwitches(SwitchMap& switches) const { switches = switches_; }
