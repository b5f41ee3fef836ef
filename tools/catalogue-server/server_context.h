// What every route of the catalogue server can use.
#pragma once

#include "tools/catalogue-server/options.h"
#include "tools/catalogue-server/pki.h"
#include "tools/catalogue-server/recorder.h"

struct ServerContext {
  ServerOptions options;
  ServerKeys keys;
  Recorder* recorder = nullptr;
};
