// The detail text of the engine's download and install usage events.
#pragma once

#include <json/json.h>

#include <string>

namespace aria2 {

// {"softName":..,"softId":..,"source":"..","downStatus":..,"installStatus":..,
// "msg":..} in this order, without blanks, in the system code page. The
// source is the task's "nSource", 1 when it is absent or negative.
std::string BuildReport(const Json::Value& task, int down_status, int install_status, const std::string& msg);

// True on the first text element that names an existing registry key.
bool RegKeysExist(const Json::Value& keys);

}  // namespace aria2
