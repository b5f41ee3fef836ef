// One round of the network-quality probe, for NetworkQualityThread and tests.
#pragma once

#include "platform/os/win_types.h"

// The address pinged when the setting "network_probe_address" is not set: a
// public DNS resolver that answers echo requests.
inline constexpr const char* kDefaultProbeAddress = "223.5.5.5";

// Pings the probe address once and posts UM_NETWORK_QUALITY to `window`
// (unless it is null): wParam 1 when the echo failed or took over 300 ms.
// Returns that wParam, or -1 when no ICMP handle opens.
int NetworkQualityRound(HWND window);
