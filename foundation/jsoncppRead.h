// Parsing replies with jsoncpp without letting an exception or a reply of an
// unexpected shape escape into a worker.
#pragma once

#include <json/json.h>

#include <string>
#include <string_view>

// True when `text` is one JSON value (anything may follow only as blanks).
bool ReadJsoncpp(std::string_view text, Json::Value& value);
// The member `name` of an object as text; empty when `value` is not an object
// or the member is not a string.
std::string JsoncppString(const Json::Value& value, const char* name);
// A compact one-line JSON text of `value`.
std::string WriteJsoncppCompact(const Json::Value& value);
