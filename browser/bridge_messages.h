// Names of the script bridge's process messages and its fixed texts.
#pragma once

namespace browser {

// Request (page to program) and its reply (program to page).
constexpr const char* kCallRequestMessage = "CallRequest";
// Program to page: the call [0] will never get a reply; its callbacks go
// without being called.
constexpr const char* kCancelCallRequestMessage = "CancelCallRequest";
constexpr const char* kFocusedNodeChangedMessage = "FocusedNodeChanged";
constexpr const char* kCallCppFunctionMessage = "CallCppFunction";
constexpr const char* kExecuteJsCallbackMessage = "ExecuteJsCallback";
constexpr const char* kCallJsFunctionMessage = "CallJsFunction";
constexpr const char* kExecuteCppCallbackMessage = "ExecuteCppCallback";

constexpr const char* kFunctionDoesNotExist = "{\"message\":\"Function does not exist.\"}";

}  // namespace browser
