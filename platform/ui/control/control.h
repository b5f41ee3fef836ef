// The base of every control: name, place in the tree, geometry and layout
// sizes, looks, text, state and events.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/base/callback.h"
#include "platform/ui/core/event.h"
#include "platform/ui/core/image_description.h"
#include "platform/ui/core/render.h"
#include "platform/ui/core/ui_types.h"

namespace ui {

class Box;
class Window;

// Sizes that are not a number of pixels.
constexpr int DUI_LENGTH_STRETCH = -1;  // take what the box has left
constexpr int DUI_LENGTH_AUTO = -2;     // fit the content

enum HorAlignType { kHorAlignLeft, kHorAlignCenter, kHorAlignRight };
enum VerAlignType { kVerAlignTop, kVerAlignCenter, kVerAlignBottom };
enum ControlStateType { kControlStateNormal, kControlStateHot, kControlStatePushed, kControlStateDisabled };
enum CursorType { kCursorArrow, kCursorHand, kCursorHandIbeam };

class Control : public virtual nbase::SupportWeakCallback {
 public:
  Control();
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual std::u16string GetType() const { return u"Control"; }

  // Identity and place in the tree.
  std::u16string GetName() const { return name_; }
  void SetName(const std::u16string& name) { name_ = name; }
  Window* GetWindow() const { return window_; }
  Box* GetParent() const { return parent_; }
  virtual void SetWindow(Window* window, Box* parent, bool bInit = true);
  virtual void Init();
  bool IsInited() const { return inited_; }

  // Visibility: own flag and the ancestors' (intern) flag.
  virtual void SetVisible(bool visible);
  bool IsVisible() const { return visible_ && intern_visible_; }
  bool IsOwnVisible() const { return visible_; }
  virtual void SetInternVisible(bool visible);
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  void SetMouseEnabled(bool enabled) { mouse_enabled_ = enabled; }
  bool IsMouseEnabled() const { return mouse_enabled_; }
  void SetFocus();
  bool IsFocused() const;

  // Geometry, in the window's client coordinates.
  virtual UiRect GetPos() const { return rect_; }
  virtual void SetPos(UiRect rect);
  void SetFloatPos(UiRect rect);
  bool HasFloatPos() const { return float_pos_.has_value(); }
  UiRect GetFloatPos() const { return float_pos_.value_or(UiRect()); }
  bool IsFloat() const { return float_; }
  void SetFloat(bool is_float);
  UiRect GetMargin() const { return margin_; }
  void SetMargin(UiRect margin, bool bNeedDpiScale = true);
  void SetFixedWidth(int cx, bool bArrange = true, bool bNeedDpiScale = true);
  void SetFixedHeight(int cy, bool bNeedDpiScale = true);
  int GetFixedWidth() const { return fixed_width_; }
  int GetFixedHeight() const { return fixed_height_; }
  void SetMinWidth(int cx) { min_width_ = cx; }
  void SetMaxWidth(int cx) { max_width_ = cx; }
  void SetMinHeight(int cy) { min_height_ = cy; }
  void SetMaxHeight(int cy) { max_height_ = cy; }
  int GetMinWidth() const { return min_width_; }
  int GetMaxWidth() const { return max_width_; }
  int GetMinHeight() const { return min_height_; }
  int GetMaxHeight() const { return max_height_; }
  int ClampWidth(int cx) const;
  int ClampHeight(int cy) const;
  HorAlignType GetHorAlignType() const { return halign_; }
  VerAlignType GetVerAlignType() const { return valign_; }
  // The size the control asks for: fixed sizes as they are, "auto" sizes
  // from the content, DUI_LENGTH_STRETCH where it takes what is left.
  virtual UiSize EstimateSize(UiSize available);
  // The content's own size, for "auto": the text's and the image's.
  virtual UiSize EstimateContent(UiSize available);
  // The size the control's image (background, else normal or fore image)
  // is drawn at by itself; 0 x 0 when it has none or it is not known.
  UiSize EstimateImage() const;

  // Looks.
  void SetBkImage(const std::u16string& image);
  std::u16string GetBkImage() const { return bk_image_.text; }
  const ImageDescription& GetBkImageInfo() const { return bk_image_; }
  void SetBkColor(const std::u16string& color);
  std::u16string GetBkColor() const { return bk_color_name_; }
  uint32_t GetBkColorArgb() const { return bk_color_; }
  // State images by attribute name ("normalimage", "hotimage", ...).
  void SetStateImage(const std::u16string& slot, const std::u16string& image);
  std::u16string GetStateImage(const std::u16string& slot) const;
  void SetAlpha(int alpha);
  int GetAlpha() const { return alpha_; }
  void SetBorderSize(int size) { border_size_ = size; }
  int GetBorderSize() const { return border_size_; }
  void SetBorderColor(const std::u16string& color);
  std::u16string GetBorderColor() const { return border_color_name_; }
  void SetCursorType(CursorType cursor) { cursor_ = cursor; }
  CursorType GetCursorType() const { return cursor_; }
  void SetToolTipText(const std::u16string& text) { tooltip_ = text; }
  std::u16string GetToolTipText() const { return tooltip_; }
  void SetDataID(const std::u16string& data) { data_id_ = data; }
  std::u16string GetDataID() const { return data_id_; }
  void SetClass(const std::u16string& classes);
  std::u16string GetClass() const { return class_; }
  // Which face of an option box the control belongs to: "selected",
  // "unselected" or empty (both).
  std::u16string GetFace() const { return face_; }

  // Text (drawn by labels, buttons, rows, rich edits and combos).
  virtual void SetText(const std::u16string& text);
  virtual std::u16string GetText() const { return text_; }
  void SetTextPadding(UiRect padding, bool bNeedDpiScale = true);
  UiRect GetTextPadding() const { return text_padding_; }
  void SetFont(const std::u16string& font_id) { font_ = font_id; }
  std::u16string GetFont() const { return font_; }
  void SetTextStyle(UINT style) { text_style_ = style; }
  UINT GetTextStyle() const { return text_style_; }
  void SetTextColor(const std::u16string& color) { text_colors_[u"normaltextcolor"] = color; }
  std::u16string GetTextColor(const std::u16string& slot = u"normaltextcolor") const;

  // Layout attributes by name; unknown names are logged and ignored.
  virtual void SetAttribute(const std::u16string& name, const std::u16string& value);
  void ApplyAttributeList(const std::u16string& list);

  void Invalidate();
  virtual void Paint(IRenderContext* render, const UiRect& rcPaint);

  // Animated backgrounds: the backend plays them; the kit keeps the state.
  void StopGifPlay(int frame = -1);
  void StartGifPlay();
  bool IsGifPlaying() const { return gif_playing_; }
  int GetGifFrame() const { return gif_frame_; }

  // Raw events (mouse, keys, focus) before they become events.
  virtual void HandleMessage(EventArgs& msg);
  ControlStateType GetState() const { return state_; }
  // Whether pointer presses stop here (buttons, rows, edits) or go to the
  // parent (labels, images, plain boxes).
  virtual bool IsMouseTarget() const { return false; }
  virtual bool WantsFocusOnClick() const { return false; }
  // Whether the control sees pointer moves anywhere while the left button
  // pressed on it is held (a scroll bar's thumb being dragged).
  virtual bool TracksPointerWhilePressed() const { return false; }
  // The control's click behaviour: a press and release inside it.
  virtual void Activate();

  // Events.
  void AttachEvent(EventType type, const EventCallback& callback);
  void DetachEvent(EventType type);
  void AttachClick(const EventCallback& cb) { AttachEvent(kEventClick, cb); }
  void AttachSelect(const EventCallback& cb) { AttachEvent(kEventSelect, cb); }
  void AttachUnSelect(const EventCallback& cb) { AttachEvent(kEventUnSelect, cb); }
  void AttachTextChange(const EventCallback& cb) { AttachEvent(kEventTextChange, cb); }
  void AttachSetFocus(const EventCallback& cb) { AttachEvent(kEventSetFocus, cb); }
  void AttachKillFocus(const EventCallback& cb) { AttachEvent(kEventKillFocus, cb); }
  void AttachDoubleClick(const EventCallback& cb) { AttachEvent(kEventMouseDoubleClick, cb); }
  void AttachMouseMove(const EventCallback& cb) { AttachEvent(kEventMouseMove, cb); }
  void AttachMouseLeave(const EventCallback& cb) { AttachEvent(kEventMouseLeave, cb); }
  // Raises an event: the control's own callbacks in attach order, then the
  // bubbled callbacks of each ancestor box. False when a callback stopped it.
  bool SendEvent(EventType type, WPARAM wParam = 0, LPARAM lParam = 0);
  bool SendEvent(EventArgs& args);

  // The deepest visible control under a point (mouse-disabled controls let
  // it through to what lies below or around them).
  virtual Control* FindControlAt(const CPoint& point);
  // The folder of the layout the control was built from.
  void SetLayoutFolder(const std::u16string& folder) { layout_folder_ = folder; }
  std::u16string GetLayoutFolder() const { return layout_folder_; }
  // While a layout file's attributes are applied, relative image names start
  // from its folder; images set by code start from the theme folder.
  class LayoutScope {
   public:
    explicit LayoutScope(const std::u16string& folder);
    ~LayoutScope();
    LayoutScope(const LayoutScope&) = delete;
    LayoutScope& operator=(const LayoutScope&) = delete;

   private:
    std::u16string saved_;
  };
  // Kit internal: the control left its box; deletion waits for dispatch.
  // This control or one of its boxes was removed from the tree.
  bool IsRemoved() const;
  void MarkRemoved(bool removed) { removed_ = removed; }
  bool IsLaidOut() const { return laid_out_; }

 protected:
  void SetState(ControlStateType state);
  // Tells the descendants the effective visibility (boxes).
  virtual void PropagateVisibility() {}
  void ArrangeParent();
  std::u16string ImageBase() const;
  uint32_t ResolveColor(const std::u16string& color) const;

  std::u16string name_;
  Window* window_ = nullptr;
  Box* parent_ = nullptr;
  bool inited_ = false;
  bool visible_ = true;
  bool intern_visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  bool float_ = false;
  bool removed_ = false;
  bool laid_out_ = false;
  UiRect rect_;
  std::optional<UiRect> float_pos_;
  UiRect margin_;
  int fixed_width_ = DUI_LENGTH_STRETCH;
  int fixed_height_ = DUI_LENGTH_STRETCH;
  int min_width_ = -1, max_width_ = -1, min_height_ = -1, max_height_ = -1;
  HorAlignType halign_ = kHorAlignLeft;
  VerAlignType valign_ = kVerAlignTop;
  ImageDescription bk_image_;
  std::map<std::u16string, ImageDescription> state_images_;
  std::u16string bk_color_name_;
  uint32_t bk_color_ = 0;
  int alpha_ = 255;
  int border_size_ = 0;
  std::u16string border_color_name_;
  UiSize border_round_;
  CursorType cursor_ = kCursorArrow;
  std::u16string tooltip_;
  std::u16string data_id_;
  std::u16string class_;
  std::u16string face_;
  std::u16string text_;
  UiRect text_padding_;
  std::u16string font_;
  UINT text_style_ = kTextLeft | kTextVCenter | kTextSingleLine;
  std::map<std::u16string, std::u16string> text_colors_;
  bool gif_playing_ = true;
  int gif_frame_ = 0;
  ControlStateType state_ = kControlStateNormal;
  std::u16string layout_folder_;
  std::map<int, std::vector<EventCallback>> events_;
};

// Every event raised by the kit runs inside a scope; controls removed while
// one is open are deleted when the outermost closes.
class EventDispatchScope {
 public:
  EventDispatchScope();
  ~EventDispatchScope();
  EventDispatchScope(const EventDispatchScope&) = delete;
  EventDispatchScope& operator=(const EventDispatchScope&) = delete;
  static bool IsDispatching();
};

// Deletes now, or after the dispatch under way.
void DeleteControlSafely(Control* control);

}  // namespace ui
