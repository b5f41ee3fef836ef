#include "browser/program_environment.h"

#include <map>
#include <mutex>

#include "platform/os/text.h"

namespace browser {
namespace {

std::mutex g_lock;
std::map<std::u16string, std::u16string>& Variables() {
  static auto* vars = new std::map<std::u16string, std::u16string>();
  return *vars;
}

}  // namespace

std::optional<std::u16string> GetProgramEnvironmentVariable(const std::u16string& name) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = Variables().find(os::Upcase(name));
  if (it == Variables().end()) return std::nullopt;
  return it->second;
}

void SetProgramEnvironmentVariable(const std::u16string& name, const std::u16string& value) {
  std::lock_guard<std::mutex> hold(g_lock);
  Variables()[os::Upcase(name)] = value;
}

}  // namespace browser
