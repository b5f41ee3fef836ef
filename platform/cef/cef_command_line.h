// A plain switch list: "--name" or "--name=value".
#pragma once

#include <map>
#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_string.h"

class CefCommandLine : public CefBaseRefCounted {
 public:
  using SwitchMap = std::map<CefString, CefString>;
  using ArgumentList = std::vector<CefString>;

  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // The command line of this process (/proc/self/cmdline).
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  void InitFromArgv(int argc, const char* const* argv);
  bool HasSwitch(const CefString& name) const;
  CefString GetSwitchValue(const CefString& name) const;
  void AppendSwitch(const CefString& name);
  void AppendSwitchWithValue(const CefString& name, const CefString& value);
  void GetSwitches(SwitchMap& switches) const;
  // Switch names in the order they were given or appended.
  const std::vector<CefString>& SwitchOrder() const { return order_; }
  void GetArguments(ArgumentList& arguments) const { arguments = arguments_; }
  CefString GetProgram() const { return program_; }

 private:
  CefString program_;
  SwitchMap switches_;
  std::vector<CefString> order_;
  ArgumentList arguments_;
  IMPLEMENT_REFCOUNTING(CefCommandLine);
};
