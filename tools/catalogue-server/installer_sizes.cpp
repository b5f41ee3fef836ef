#include "tools/catalogue-server/installer_sizes.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "<stem>" and ".<ext>" of a file name; the extension is empty without a dot.
std::pair<std::string, std::string> StemAndExtension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::uint64_t CatalogueSizeBytes(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  double number = std::strtod(start, &end);
  if (end == start || !std::isfinite(number) || number < 0) return 0;
  std::string unit = Upper(end);
  while (!unit.empty() && unit.front() == ' ') unit.erase(0, 1);
  double scale = 0;
  if (unit.empty() || unit == "B") scale = 1;
  else if (unit == "KB" || unit == "K") scale = 1024.0;
  else if (unit == "MB" || unit == "M") scale = 1024.0 * 1024;
  else if (unit == "GB" || unit == "G") scale = 1024.0 * 1024 * 1024;
  else return 0;
  return static_cast<std::uint64_t>(std::llround(number * scale));
}

InstallerSizes::InstallerSizes(const Json::Value& softwares) {
  if (!softwares.isArray()) return;
  for (const Json::Value& soft : softwares) {
    if (!soft.isObject() || !soft["filename"].isString() || !soft["size"].isString()) continue;
    std::uint64_t bytes = CatalogueSizeBytes(soft["size"].asString());
    if (bytes > 0) by_name_[soft["filename"].asString()] = bytes;
  }
}

std::uint64_t InstallerSizes::Of(const std::string& name) const {
  if (auto exact = by_name_.find(name); exact != by_name_.end()) return exact->second;
  auto [stem, extension] = StemAndExtension(name);
  for (const auto& [record_name, bytes] : by_name_) {
    auto [record_stem, record_extension] = StemAndExtension(record_name);
    if (record_extension == extension && stem.size() > record_stem.size() + 1 &&
        stem.compare(0, record_stem.size(), record_stem) == 0 && stem[record_stem.size()] == '_')
      return bytes;
  }
  return 0;
}
