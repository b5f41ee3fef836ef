#include "platform/ui/window/backend.h"

namespace ui {
namespace {

class NullBackend : public WindowBackend {
 public:
  void Show(bool, bool) override {}
  void SetMinimized(bool) override {}
  void SetRect(const UiRect&) override {}
  void SetTitle(const std::u16string&) override {}
  void SetStyles(DWORD, DWORD) override {}
  void Invalidate(const UiRect&) override {}
  void Destroy() override {}
};

// One 1920 x 1080 monitor with a 40-pixel panel at the bottom.
class NullWindowSystem : public WindowSystem {
 public:
  std::unique_ptr<WindowBackend> CreateBackend(Window*) override { return std::make_unique<NullBackend>(); }
  UiRect WorkArea(const CPoint&) override { return UiRect(0, 0, 1920, 1040); }
  CPoint CursorPos() override { return cursor; }
  int Dpi() override { return 96; }
  CPoint cursor;
};

WindowSystem* installed = nullptr;

}  // namespace

WindowSystem* GetWindowSystem() {
  static NullWindowSystem null_system;
  return installed ? installed : &null_system;
}

void SetWindowSystem(WindowSystem* system) { installed = system; }

}  // namespace ui
