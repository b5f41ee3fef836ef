// The application object of a web process.
#include "browser/client_app.h"

CefRefPtr<CefApp> CefCreateRenderProcessApp() { return new ClientApp(); }
