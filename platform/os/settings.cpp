#include "platform/os/settings.h"
#include "platform/os/setting_version.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>

namespace os {
namespace {

std::mutex& OverrideLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::map<std::string, std::string, std::less<>>& Overrides() {
  static auto* overrides = new std::map<std::string, std::string, std::less<>>;
  return *overrides;
}

// How often each setting's override was set or removed.
std::map<std::string, unsigned long long, std::less<>>& Versions() {
  static auto* versions = new std::map<std::string, unsigned long long, std::less<>>;
  return *versions;
}

}  // namespace

std::string SettingEnvName(std::string_view name) {
  std::string env = "ORLENMARK_";
  for (char c : name) env += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return env;
}

std::string Setting(std::string_view name, std::string_view default_value) {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    auto it = Overrides().find(name);
    if (it != Overrides().end()) return it->second;
  }
  if (const char* env = std::getenv(SettingEnvName(name).c_str()); env && *env) return env;
  return std::string(default_value);
}

long long SettingNumber(std::string_view name, long long default_value) {
  std::string text = Setting(name, "");
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return default_value;
  return value;
}

unsigned long long SettingVersion(std::string_view name) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  auto it = Versions().find(name);
  return it == Versions().end() ? 0 : it->second;
}

std::vector<std::pair<std::string, std::string>> SettingOverrides() {
  std::lock_guard<std::mutex> guard(OverrideLock());
  return {Overrides().begin(), Overrides().end()};
}

void OverrideSetting(std::string_view name, std::optional<std::string> value) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  ++Versions()[std::string(name)];
  if (value)
    Overrides()[std::string(name)] = *value;
  else if (auto it = Overrides().find(name); it != Overrides().end())
    Overrides().erase(it);
}

}  // namespace os
