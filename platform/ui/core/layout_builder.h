// Turns parsed layout files into controls.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/core/global_manager.h"

namespace ui {

class Box;
class Control;
class Window;
struct XmlElement;

class LayoutBuilder {
 public:
  using Factory = std::function<Control*()>;
  // Element names beyond the kit's own (nim_comp's menu rows).
  static void RegisterClass(const std::u16string& name, const Factory& factory);

  // Builds a layout file: a <Window> element gives its attributes to
  // `window` (when given) and its first control element becomes the root.
  static Control* Build(const XmlElement& top, const std::u16string& folder, const CreateControlCallback& cb,
                        Window* window);
  // Builds `top`'s children into `box`; `top`'s attributes apply to the box.
  static void FillBox(Box* box, const XmlElement& top, const std::u16string& folder,
                      const CreateControlCallback& cb);
  static Control* CreateControlOfClass(const std::u16string& name, const CreateControlCallback& cb);

 private:
  static Control* BuildElement(const XmlElement& element, const std::u16string& folder,
                               const CreateControlCallback& cb);
  static void BuildChildren(Box* box, const XmlElement& element, const std::u16string& folder,
                            const CreateControlCallback& cb);
  static void ApplyAttributes(Control* control, const XmlElement& element);
};

}  // namespace ui
