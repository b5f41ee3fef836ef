// Started by EngineStart.ASubProcessSwitchGivesZero with an engine sub-process
// switch ("--type=renderer"): exits 0 when the engine start answers 0 to it,
// as it does for the engine's own child processes.
#include "platform/cef/cef_app.h"

int main() { return CefExecuteProcess(CefMainArgs(), nullptr, nullptr) == 0 ? 0 : 1; }
