// The layer's records of script contexts (one per document of a frame in the
// page world) and its extension registry. Render runtime and tests only.
#pragma once

#include <jsc/jsc.h>

#include <string>
#include <vector>

#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_v8.h"

namespace cef_layer {

// Records `context` (a new reference is taken) for `frame` of `browser`, whose
// document has the serialized security origin `security_origin` and whose
// page's top-level document has `top_origin`.
CefRefPtr<CefV8Context> RecordContext(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const std::string& security_origin, const std::string& top_origin);
// The same for a top-level document: its own origin is its top's.
CefRefPtr<CefV8Context> RecordContext(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const std::string& security_origin = std::string());
// Marks a recorded context released: IsValid becomes false, values of it are
// dropped, and the layer lets go of the JSCContext.
void ReleaseContext(CefRefPtr<CefV8Context> context);
CefRefPtr<CefV8Context> FindContext(JSCContext* context);
// A context of its own, with no browser or frame (tests of handlers).
CefRefPtr<CefV8Context> CreateDetachedContext();

// Registration of extensions is open only while this is set.
void SetExtensionRegistrationOpen(bool open);
// Installs every registered extension into `context`, in registration order.
void InstallExtensions(CefRefPtr<CefV8Context> context);

// The natives an extension's code declares with `native function NAME();`, in
// order of first appearance, and the code without those declarations.
struct ExtensionSource {
  std::vector<std::string> natives;
  std::string code;
};
ExtensionSource ParseExtensionSource(const std::string& code);

}  // namespace cef_layer
