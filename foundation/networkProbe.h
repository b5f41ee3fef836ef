// One round of the network-quality probe, for NetworkQualityThread and tests.
#pragma once

#include "platform/os/win_types.h"

// The address pinged when the setting "network_probe_address" is not set. Like
// every other service host it defaults to this machine (the local catalogue);
// a deployment sets a public address that answers echo requests.
inline constexpr const char* kDefaultProbeAddress = "127.0.0.1";

// Pings the probe address once and posts UM_NETWORK_QUALITY to `window`
// (unless it is null): wParam 1 when the echo failed or took over 300 ms.
// Returns that wParam, or -1 when no ICMP handle opens.
int NetworkQualityRound(HWND window);
