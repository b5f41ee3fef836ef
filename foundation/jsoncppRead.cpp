#include "foundation/jsoncppRead.h"

#include <exception>
#include <memory>

bool ReadJsoncpp(std::string_view text, Json::Value& value) {
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

std::string JsoncppString(const Json::Value& value, const char* name) {
  if (!value.isObject()) return {};
  const Json::Value& member = value[name];
  return member.isString() ? member.asString() : std::string();
}

std::string WriteJsoncppCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}
