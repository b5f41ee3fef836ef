// Browser views as native children of kit windows: the engine layer's host on
// window handles (platform/cef/ui/kit_view_host.h).
#pragma once

#include "platform/cef/ui/kit_view_host.h"

namespace browser {

using NativeViewHost = cef_layer::KitViewHost;

// The program's host: views go into the kit's windows.
inline void InstallKitViewHost() { NativeViewHost::Install(); }

}  // namespace browser
