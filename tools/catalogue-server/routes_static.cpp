#include <httplib.h>

#include "platform/log/log.h"
#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"

void RegisterStaticRoutes(httplib::Server& server, ServerContext& context) {
  if (!server.set_mount_point("/", context.options.demo_dir))
    logkit::Warn("catalogue-server: the demo folder {} does not exist; no static files", context.options.demo_dir);
}
