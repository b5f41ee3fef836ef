#include "platform/cef/cef_app.h"

void CefEnableHighDPISupport() {}

// WebKit starts its own web and network processes and never runs the program
// as one; a "--type=" switch still says "an engine sub-process", so that the
// entry's sub-process branch can be exercised.
int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  return line->HasSwitch(CefString("type")) ? 0 : -1;
}
