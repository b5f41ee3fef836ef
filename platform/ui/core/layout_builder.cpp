/*
 * Turns parsed layout XML into a tree of controls. Build makes a new tree, while FillBox puts a
 * layout into a box that already exists; below them BuildElement and BuildChildren call each other
 * down the tree. BuildElement creates the control, applies its attributes and then adds its
 * children, so a parent is configured before anything is put in it. Style elements create no
 * control; where they are taken up, they go into GlobalManager's shared tables.
 */
#include "platform/ui/core/layout_builder.h"

#include <map>

#include "platform/log/log.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "platform/ui/control/progress.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/control/scroll_bar.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/values.h"
#include "platform/ui/nim_comp/menu.h"
#include "platform/ui/resource/xml_document.h"
#include "platform/ui/window/window.h"

namespace ui {
namespace {

// Built on first use, so RegisterClass works even during static initialisation of other files.
std::map<std::u16string, LayoutBuilder::Factory>& Factories() {
  static std::map<std::u16string, LayoutBuilder::Factory> factories = {
      {u"Control", [] { return new Control(); }},
      {u"Box", [] { return new Box(); }},
      {u"VBox", [] { return new VBox(); }},
      {u"HBox", [] { return new HBox(); }},
      {u"TileBox", [] { return new TileBox(); }},
      {u"TabBox", [] { return new TabBox(); }},
      {u"Label", [] { return new Label(); }},
      {u"Button", [] { return new Button(); }},
      {u"Option", [] { return new Option(); }},
      {u"OptionBox", [] { return new OptionBox(); }},
      {u"CheckBox", [] { return new CheckBox(); }},
      {u"RichEdit", [] { return new RichEdit(); }},
      {u"Combo", [] { return new Combo(); }},
      {u"ListBox", [] { return new ListBox(); }},
      {u"ListContainerElement", [] { return new ListContainerElement(); }},
      {u"Progress", [] { return new Progress(); }},
      {u"CircleProgress", [] { return new CircleProgress(); }},
      {u"ScrollBar", [] { return new ScrollBar(); }},
      {u"MenuElement", [] { return new nim_comp::CMenuElementUI(); }},
  };
  return factories;
}

bool IsStyleElement(const std::u16string& name) {
  return name == u"Font" || name == u"Class" || name == u"TextColor" || name == u"Image";
}

void AddStyle(const XmlElement& element) {
  auto get = [&](const char16_t* key) {
    const std::u16string* value = element.Attribute(key);
    return value ? *value : std::u16string();
  };
  if (element.name == u"Class") {
    GlobalManager::AddClass(get(u"name"), get(u"value"));
  } else if (element.name == u"TextColor") {
    if (auto argb = ParseArgb(get(u"value"))) GlobalManager::AddTextColor(get(u"name"), *argb);
  } else if (element.name == u"Font") {
    FontInfo font;
    font.name = get(u"name");
    // Scaled once here, 12 at 150% being stored as 18; a missing or unreadable size counts as 12.
    font.size = DpiManager::GetInstance()->ScaleValue(ParseInt(get(u"size")).value_or(12));
    font.bold = ParseBool(get(u"bold"));
    font.italic = ParseBool(get(u"italic"));
    font.underline = ParseBool(get(u"underline"));
    GlobalManager::AddFont(get(u"id"), font, ParseBool(get(u"default")));
  }
}

}  // namespace

void LayoutBuilder::RegisterClass(const std::u16string& name, const Factory& factory) { Factories()[name] = factory; }

// Registered factories win over both callbacks, so a built-in class can be replaced through
// RegisterClass but not through a callback. The caller's callback comes next; null from it passes
// the name on to the global one.
Control* LayoutBuilder::CreateControlOfClass(const std::u16string& name, const CreateControlCallback& cb) {
  auto it = Factories().find(name);
  if (it != Factories().end()) return it->second();
  if (cb) {
    if (Control* control = cb(name)) return control;
  }
  if (const auto& global = GlobalManager::GetGlobalCreateControl()) {
    if (Control* control = global(name)) return control;
  }
  return nullptr;
}

void LayoutBuilder::ApplyAttributes(Control* control, const XmlElement& element) {
  // Classes first, so that the element's own attributes win.
  if (const std::u16string* classes = element.Attribute(u"class")) control->SetClass(*classes);
  for (const auto& [name, value] : element.attributes) {
    // Already applied above; applying it again here could overwrite attributes listed before it.
    if (name == u"class") continue;
    control->SetAttribute(name, value);
  }
}

// Null for an unknown element drops that element with its children; callers go on with its
// siblings.
Control* LayoutBuilder::BuildElement(const XmlElement& element, const std::u16string& folder,
                                     const CreateControlCallback& cb) {
  Control* control = CreateControlOfClass(element.name, cb);
  if (!control) {
    logkit::Error("layout {}: unknown element {}", U8(folder), U8(element.name));
    return nullptr;
  }
  control->SetLayoutFolder(folder);
  {
    // The scope ends before the children are built, since BuildElement opens one for each child,
    // and an included child may have another folder.
    Control::LayoutScope scope(folder);
    ApplyAttributes(control, element);
  }
  if (auto* box = dynamic_cast<Box*>(control)) {
    BuildChildren(box, element, folder, cb);
  } else if (!element.children.empty()) {
    logkit::Warn("layout {}: {} is no box; its children are left out", U8(folder), U8(element.name));
  }
  return control;
}

void LayoutBuilder::BuildChildren(Box* box, const XmlElement& element, const std::u16string& folder,
                                  const CreateControlCallback& cb) {
  for (const XmlElement& child : element.children) {
    if (IsStyleElement(child.name)) {
      // Styles are registered in document order, before the elements that follow them are built.
      AddStyle(child);
      continue;
    }
    if (child.name == u"Include") {
      const std::u16string* source = child.Attribute(u"source");
      // A relative source starts from the theme folder, not from the folder of the including
      // layout.
      auto included = source ? GlobalManager::LoadLayout(*source) : nullptr;
      if (!included) {
        logkit::Error("layout {}: cannot include {}", U8(folder), source ? U8(*source) : std::string("(none)"));
        continue;
      }
      // Names inside the included file start from its own folder: source "cef/bar.xml" gives the
      // theme path plus "cef/".
      std::u16string included_folder = GlobalManager::GetThemePath();
      if (size_t slash = source->find_last_of(u"/\\"); slash != std::u16string::npos) {
        std::u16string sub = source->substr(0, slash + 1);
        for (char16_t& c : sub)
          if (c == u'\\') c = u'/';
        included_folder += sub;
      }
      const XmlElement* top = included.get();
      // From a whole window file the controls inside go straight into the box; its window
      // attributes and style elements are passed over.
      if (top->name == u"Window") {
        for (const XmlElement& inner : top->children) {
          if (IsStyleElement(inner.name)) continue;
          if (Control* control = BuildElement(inner, included_folder, cb)) box->Add(control);
        }
      } else if (Control* control = BuildElement(*top, included_folder, cb)) {
        box->Add(control);
      }
      continue;
    }
    if (Control* control = BuildElement(child, folder, cb)) box->Add(control);
  }
}

Control* LayoutBuilder::Build(const XmlElement& top, const std::u16string& folder, const CreateControlCallback& cb,
                              Window* window) {
  if (top.name != u"Window") return BuildElement(top, folder, cb);
  if (window) {
    for (const auto& [name, value] : top.attributes) window->SetWindowAttribute(name, value);
  }
  Control* root = nullptr;
  for (const XmlElement& child : top.children) {
    if (IsStyleElement(child.name)) {
      AddStyle(child);
      continue;
    }
    // This comes after the style test, so styles listed behind the root are still added. If
    // building an element failed, root is still null and the next one gets its turn.
    if (root) {
      logkit::Warn("layout {}: a window holds one root; {} is left out", U8(folder), U8(child.name));
      continue;
    }
    root = BuildElement(child, folder, cb);
  }
  return root;
}

// No control is made for the layout's top element: its attributes go onto the given box and its
// children into it. Of a Window, the first element that is no style counts, and one with styles
// alone leaves the box as it was.
void LayoutBuilder::FillBox(Box* box, const XmlElement& top, const std::u16string& folder,
                            const CreateControlCallback& cb) {
  const XmlElement* element = &top;
  if (top.name == u"Window") {
    element = nullptr;
    for (const XmlElement& child : top.children) {
      if (!IsStyleElement(child.name)) {
        element = &child;
        break;
      }
    }
    if (!element) return;
  }
  // An existing box cannot change its class, so the element's kind is carried over as a layout
  // kind; other names keep the box's own.
  if (element->name == u"VBox" || element->name == u"ListBox") box->SetLayoutKind(LayoutKind::kVertical);
  else if (element->name == u"HBox") box->SetLayoutKind(LayoutKind::kHorizontal);
  else if (element->name == u"TileBox") box->SetLayoutKind(LayoutKind::kTile);
  box->SetLayoutFolder(folder);
  {
    Control::LayoutScope scope(folder);
    ApplyAttributes(box, *element);
  }
  BuildChildren(box, *element, folder, cb);
}

// Takes the direct children through AddStyle, where an element that is no known style has no
// effect.
void GlobalManagerLoadStyles(const XmlElement& global) {
  for (const XmlElement& child : global.children) AddStyle(child);
}

}  // namespace ui
