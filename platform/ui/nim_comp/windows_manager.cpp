/*
 * Keeps a flat list of windows under a class name and an id, searched from front to back.
 * Registering appends, so the list order is the age order that the lookups return. The list holds
 * plain pointers and both lookups call into them, so a window must be unregistered before it is
 * deleted.
 */
#include "platform/ui/nim_comp/windows_manager.h"

#include <algorithm>

#include "platform/ui/window/window_impl_base.h"

namespace nim_comp {

WindowsManager* WindowsManager::GetInstance() {
  static WindowsManager instance;
  return &instance;
}

bool WindowsManager::RegisterWindow(const std::u16string& wndClassName, const std::u16string& wndId,
                                    ui::WindowImplBase* wnd) {
  if (!wnd) return false;
  // Only an exact repeat of all three values is dropped; two windows may share a class name and
  // id.
  for (const Entry& entry : entries_) {
    if (entry.class_name == wndClassName && entry.id == wndId && entry.window == wnd) return true;
  }
  entries_.push_back(Entry{wndClassName, wndId, wnd});
  return true;
}

void WindowsManager::UnRegisterWindow(const std::u16string& wndClassName, const std::u16string& wndId,
                                      ui::WindowImplBase* wnd) {
  // All three values must match those given at registration; an unknown combination changes
  // nothing.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) {
                                  return e.class_name == wndClassName && e.id == wndId && e.window == wnd;
                                }),
                 entries_.end());
}

ui::WindowImplBase* WindowsManager::GetWindow(const std::u16string& wndClassName, const std::u16string& wndId) {
  for (const Entry& entry : entries_) {
    // An entry whose window has no live handle is passed over, so a later one with the same names
    // can be found.
    if (entry.class_name == wndClassName && entry.id == wndId && entry.window->IsWindow()) return entry.window;
  }
  return nullptr;
}

std::vector<ui::WindowImplBase*> WindowsManager::GetWindowsByClassName(const std::u16string& wndClassName) {
  std::vector<ui::WindowImplBase*> windows;
  for (const Entry& entry : entries_) {
    if (entry.class_name == wndClassName && entry.window->IsWindow()) windows.push_back(entry.window);
  }
  return windows;
}

}  // namespace nim_comp
