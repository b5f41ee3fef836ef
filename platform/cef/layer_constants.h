// Values both halves of the engine layer must agree on.
#pragma once

namespace cef_layer {

// Raised whenever the start data or the message formats between the program
// and the web-process module change, so that a stale module never runs.
constexpr unsigned kLayerVersion = 1;
// The module's file in the program folder's "cef".
constexpr const char* kModuleFileName = "libweb_extension.so";
// Messages whose names start with this belong to the layer itself.
constexpr const char* kLayerMessagePrefix = "cef-layer:";

}  // namespace cef_layer
