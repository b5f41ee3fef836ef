#include "tools/catalogue-server/utc_time.h"

#include <ctime>

std::string UtcNow(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[64];
  if (std::strftime(text, sizeof text, format, &parts) == 0) return {};
  return text;
}
