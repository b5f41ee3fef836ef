#include "platform/os/devices.h"

#include <mutex>

#include "platform/os/last_error.h"
#include "platform/os/network_adapters.h"
#include "platform/os/paths.h"

namespace os {
namespace {

std::mutex& OpenerLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

DeviceOpener& Opener() {
  static auto* opener = new DeviceOpener;
  return *opener;
}

}  // namespace

void SetDeviceOpener(DeviceOpener opener) {
  std::lock_guard<std::mutex> guard(OpenerLock());
  Opener() = std::move(opener);
}

bool IsDevicePath(std::u16string_view path) {
  return path.size() > 4 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && path[2] == u'.' &&
         IsPathSeparator(path[3]);
}

HANDLE OpenDevice(std::u16string_view path, DWORD access) {
  DeviceOpener opener;
  {
    std::lock_guard<std::mutex> guard(OpenerLock());
    opener = Opener();
  }
  if (!opener) return OpenNetworkAdapterDevice(path);
  return opener(path.substr(4), access);
}

}  // namespace os
