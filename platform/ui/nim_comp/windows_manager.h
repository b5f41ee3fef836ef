// The registry of live kit windows by class name and id.
#pragma once

#include <string>
#include <vector>

namespace ui {
class WindowImplBase;
}

namespace nim_comp {

class WindowsManager {
 public:
  static WindowsManager* GetInstance();
  // False only for a null window; repeating a registration is harmless and adds no second entry.
  bool RegisterWindow(const std::u16string& wndClassName, const std::u16string& wndId, ui::WindowImplBase* wnd);
  void UnRegisterWindow(const std::u16string& wndClassName, const std::u16string& wndId, ui::WindowImplBase* wnd);
  // The oldest live match, or null.
  ui::WindowImplBase* GetWindow(const std::u16string& wndClassName, const std::u16string& wndId);
  // Oldest first.
  std::vector<ui::WindowImplBase*> GetWindowsByClassName(const std::u16string& wndClassName);

 private:
  // One registration. The pointer does not own the window, and the same window may appear under
  // several names.
  struct Entry {
    std::u16string class_name;
    std::u16string id;
    ui::WindowImplBase* window;
  };
  std::vector<Entry> entries_;
};

}  // namespace nim_comp
