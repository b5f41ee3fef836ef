// The engine's log file (the settings' log_file): WebKit keeps none, so the
// layer appends its own lines there (start, extension folder, web-process
// ends, dropped messages, refused cookies, extension failures), besides the
// program's log.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "platform/log/log.h"

namespace cef_layer {

// Empty closes it.
void OpenLayerLog(const std::string& host_path);
void AppendLayerLog(logkit::Level level, std::string_view text);

template <typename... Args>
void LayerInfo(fmt::format_string<Args...> format, Args&&... args) {
  AppendLayerLog(logkit::Level::kInfo, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LayerWarn(fmt::format_string<Args...> format, Args&&... args) {
  AppendLayerLog(logkit::Level::kWarn, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LayerError(fmt::format_string<Args...> format, Args&&... args) {
  AppendLayerLog(logkit::Level::kError, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace cef_layer
