// Start-up, settings and the application object.
#pragma once

#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_process_message.h"
#include "platform/cef/cef_string.h"
#include "platform/cef/cef_values.h"

class CefBrowser;
class CefFrame;
class CefV8Context;
class CefDOMNode;

struct CefMainArgs {
  CefMainArgs() = default;
  explicit CefMainArgs(void* module_handle) : instance(module_handle) {}
  void* instance = nullptr;
};

// Only the fields the program fills mean anything here; the rest keep the
// engine's defaults.
struct CefSettings {
  int no_sandbox = 0;
  cef_string_t cache_path;
  cef_string_t log_file;
  int multi_threaded_message_loop = 0;
  int windowless_rendering_enabled = 0;
};
// The program zeroes its records before filling them.
inline void CefZeroSettings(CefSettings& s) { s = CefSettings(); }

class CefSchemeRegistrar {
 public:
  virtual ~CefSchemeRegistrar() = default;
  virtual bool AddCustomScheme(const CefString& scheme, int options) = 0;
};

class CefBrowserProcessHandler : public CefBaseRefCounted {
 public:
  virtual void OnContextInitialized() {}
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine>) {}
  // Its list goes to every web process's OnRenderThreadCreated.
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {}
  virtual void OnScheduleMessagePumpWork(long long /*delay_ms*/) {}
};

class CefRenderProcessHandler : public CefBaseRefCounted {
 public:
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {}
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue> /*extra_info*/) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser>) {}
  // Layer addition: whether the registered extensions are installed in this
  // new context of the frame (asked before OnContextCreated, before any page
  // script of the document runs). WebKit makes a context for every document
  // of every frame; the program decides, by the context's security origin,
  // which documents may see its page-visible objects.
  virtual bool AllowExtensionsInContext(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {
    return true;
  }
  virtual void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
  virtual void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode>) {}
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                        CefRefPtr<CefProcessMessage>) {
    return false;
  }
};

class CefResourceBundleHandler : public CefBaseRefCounted {};

class CefApp : public CefBaseRefCounted {
 public:
  virtual void OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                             CefRefPtr<CefCommandLine> /*command_line*/) {}
  virtual void OnRegisterCustomSchemes(CefSchemeRegistrar* /*registrar*/) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

void CefEnableHighDPISupport();
// -1 in the program's process; 0 when the command line names an engine
// sub-process ("--type=..."), whose work is then done.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> app, void* windows_sandbox_info);
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> app,
                   void* windows_sandbox_info);
void CefShutdown();

// The program's application object for the web-process module; defined by
// the program and called once when a web process starts.
CefRefPtr<CefApp> CefCreateRenderProcessApp();
