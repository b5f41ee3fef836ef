// The network libraries (libcurl over OpenSSL): every libcurl handle of the
// program is made here, so that they stay usable until the process ends.
#pragma once

#include <curl/curl.h>

// A new easy handle (null when libcurl cannot make one).
CURL* NewCurlHandle();
