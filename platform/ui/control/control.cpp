/*
 * Holds what controls have in common: attributes by name, size estimates, painting, pointer state,
 * and events that bubble up through the parent boxes. Setters store a value, ask for a repaint
 * through Invalidate and, where the layout may change, call ArrangeParent so that the parent box
 * lays its children out again; SetPos stores the resulting rectangle. HandleMessage turns raw
 * input into states, Activate calls and events, and SendEvent runs the callbacks inside an
 * EventDispatchScope. The dispatch depth and the list of pending deletes are kept per thread, and
 * together they let a callback remove controls that are still in use further up the stack.
 */
#include "platform/ui/control/control.h"

#include <algorithm>

#include "platform/log/log.h"
#include "platform/ui/control/box.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/core/values.h"
#include "platform/ui/window/window.h"

namespace ui {
namespace {

// Per thread: controls belong to the thread that dispatches their events.
thread_local int dispatch_depth = 0;
std::vector<Control*>& DeferredDeletes() {
  thread_local std::vector<Control*> list;
  return list;
}

// Lists what a disabled control ignores. Mouse leave and the focus events are not in it, so they
// still reach a disabled control.
bool IsInputEvent(EventType type) {
  switch (type) {
    case kEventMouseEnter:
    case kEventMouseMove:
    case kEventMouseHover:
    case kEventMouseButtonDown:
    case kEventMouseButtonUp:
    case kEventMouseDoubleClick:
    case kEventMouseRightButtonDown:
    case kEventMouseRightButtonUp:
    case kEventMouseScrollWheel:
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
      return true;
    default:
      return false;
  }
}

// Numbers come back already scaled for the DPI, while the two keywords become their negative
// constants. When ok is false the returned 0 is only a filler and must not be applied.
int ParseLength(const std::u16string& value, bool& ok) {
  ok = true;
  if (value == u"stretch") return DUI_LENGTH_STRETCH;
  if (value == u"auto") return DUI_LENGTH_AUTO;
  auto number = ParseInt(value);
  if (!number) {
    ok = false;
    return 0;
  }
  return DpiManager::GetInstance()->ScaleValue(*number);
}

}  // namespace

EventDispatchScope::EventDispatchScope() { ++dispatch_depth; }

EventDispatchScope::~EventDispatchScope() {
  // Only the outermost scope deletes: with two scopes open, closing the inner one takes the depth
  // from 2 to 1 and returns here.
  if (--dispatch_depth > 0) return;
  // Deleting may itself remove controls; keep going until nothing is left.
  while (!DeferredDeletes().empty()) {
    std::vector<Control*> batch;
    // Swapping empties the shared list first, so a destructor that queues more controls does not
    // change the vector being walked. The outer loop picks those up in its next round.
    batch.swap(DeferredDeletes());
    // With the depth raised, controls removed by a destructor are queued instead of deleted on the
    // spot, and a scope opened inside a destructor does not start a delete loop of its own.
    ++dispatch_depth;
    for (Control* control : batch) delete control;
    --dispatch_depth;
  }
}

bool EventDispatchScope::IsDispatching() { return dispatch_depth > 0; }

void DeleteControlSafely(Control* control) {
  if (!control) return;
  if (dispatch_depth > 0) {
    // A control can be removed more than once during one dispatch; queuing it twice would delete
    // it twice.
    if (std::find(DeferredDeletes().begin(), DeferredDeletes().end(), control) == DeferredDeletes().end())
      DeferredDeletes().push_back(control);
  } else {
    delete control;
  }
}

Control::Control() = default;

// A control deleted while still attached signs off with its window here. One detached earlier has
// a null window_ and skips this.
Control::~Control() {
  if (window_) window_->OnControlDetached(this);
}

void Control::SetWindow(Window* window, Box* parent, bool bInit) {
  // The old window must be told before window_ is overwritten. Passing null for the window
  // therefore detaches the control, and passing another window moves it.
  if (window_ && window_ != window) window_->OnControlDetached(this);
  window_ = window;
  parent_ = parent;
  if (window_) window_->OnControlAttached(this);
  // Init is meant to run once, on the first attach with bInit set. The flag is set by
  // Control::Init, so an override that does not call the base would run again at the next attach.
  if (bInit && window_ && !inited_) Init();
}

void Control::Init() { inited_ = true; }

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  // Taken before the flag changes, because the window is told only when the effective visibility
  // is lost. Hiding a control whose ancestor is already hidden changes its own flag but reports
  // nothing.
  bool was_visible = IsVisible();
  visible_ = visible;
  // Boxes pass the new state down first, so their descendants are up to date when the window hears
  // of the hiding.
  PropagateVisibility();
  if (was_visible && !IsVisible()) {
    if (window_) window_->OnControlHidden(this);
  }
  ArrangeParent();
  Invalidate();
}

// Takes the ancestors' visibility and leaves the control's own flag alone, so a control hidden by
// itself stays hidden when its box is shown again. It starts no layout or repaint; SetVisible does
// that on the control where the change began.
void Control::SetInternVisible(bool visible) {
  bool was_visible = IsVisible();
  intern_visible_ = visible;
  if (was_visible && !IsVisible()) {
    if (window_) window_->OnControlHidden(this);
    StopGifPlay();
  }
}

// Enabling goes back to the normal state even with the pointer over the control; the hot state
// returns with the next mouse enter.
void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  SetState(enabled ? kControlStateNormal : kControlStateDisabled);
  Invalidate();
}

void Control::SetFocus() {
  if (window_) window_->SetFocusControl(this);
}

bool Control::IsFocused() const { return window_ && window_->GetFocusControl() == this; }

void Control::SetPos(UiRect rect) {
  // An inverted rectangle collapses to zero size at its left or top edge: left 10 and right 4
  // become 10 and 10.
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  rect_ = rect;
  // Must be set before Invalidate, which ignores controls that have not been laid out yet.
  laid_out_ = true;
  Invalidate();
}

void Control::SetFloatPos(UiRect rect) {
  float_ = true;
  float_pos_ = rect;
  // A hidden control only remembers the rectangle; GetFloatPos still returns it later.
  if (IsVisible()) SetPos(rect);
}

void Control::SetFloat(bool is_float) {
  if (float_ == is_float) return;
  float_ = is_float;
  ArrangeParent();
}

void Control::SetMargin(UiRect margin, bool bNeedDpiScale) {
  if (bNeedDpiScale) DpiManager::GetInstance()->ScaleRect(margin);
  margin_ = margin;
  ArrangeParent();
}

void Control::SetFixedWidth(int cx, bool bArrange, bool bNeedDpiScale) {
  // Only real pixel counts are scaled, so DUI_LENGTH_STRETCH (-1) and DUI_LENGTH_AUTO (-2) pass
  // through intact. Anything below -2 becomes 0 on the next line.
  if (cx >= 0 && bNeedDpiScale) DpiManager::GetInstance()->ScaleInt(cx);
  if (cx < DUI_LENGTH_AUTO) cx = 0;
  // Compares the scaled value, so setting the same width again starts no new layout round.
  if (fixed_width_ == cx) return;
  fixed_width_ = cx;
  if (bArrange) ArrangeParent();
}

void Control::SetFixedHeight(int cy, bool bNeedDpiScale) {
  if (cy >= 0 && bNeedDpiScale) DpiManager::GetInstance()->ScaleInt(cy);
  if (cy < DUI_LENGTH_AUTO) cy = 0;
  if (fixed_height_ == cy) return;
  fixed_height_ = cy;
  ArrangeParent();
}

// A negative limit means no limit. The minimum is applied last and wins a conflict: with a maximum
// of 100 and a minimum of 120, a width of 150 becomes 120.
int Control::ClampWidth(int cx) const {
  if (max_width_ >= 0 && cx > max_width_) cx = max_width_;
  if (min_width_ >= 0 && cx < min_width_) cx = min_width_;
  return cx;
}

int Control::ClampHeight(int cy) const {
  if (max_height_ >= 0 && cy > max_height_) cy = max_height_;
  if (min_height_ >= 0 && cy < min_height_) cy = min_height_;
  return cy;
}

// Resolves "auto" sides from the content and keeps "stretch" sides for the box to fill. With auto
// width, stretch height, a minimum width of 100 and content of 80 x 20, the result is 100 x -1.
UiSize Control::EstimateSize(UiSize available) {
  UiSize size(fixed_width_, fixed_height_);
  if (size.cx == DUI_LENGTH_AUTO || size.cy == DUI_LENGTH_AUTO) {
    UiSize content = EstimateContent(available);
    if (size.cx == DUI_LENGTH_AUTO) size.cx = ClampWidth(content.cx);
    if (size.cy == DUI_LENGTH_AUTO) size.cy = ClampHeight(content.cy);
  }
  // The test leaves out DUI_LENGTH_STRETCH: clamping -1 to a minimum would turn a stretching side
  // into a fixed one.
  if (size.cx >= 0) size.cx = ClampWidth(size.cx);
  if (size.cy >= 0) size.cy = ClampHeight(size.cy);
  return size;
}

UiSize Control::EstimateImage() const {
  const ImageDescription* image = !bk_image_.IsEmpty() ? &bk_image_ : nullptr;
  for (const char16_t* slot : {u"normalimage", u"foreimage"}) {
    if (image) break;
    auto it = state_images_.find(slot);
    if (it != state_images_.end() && !it->second.IsEmpty()) image = &it->second;
  }
  if (!image) return UiSize();
  // Where the description says how big the picture is drawn, that counts;
  // otherwise the picture's own size (or its source part), scaled like the
  // layout.
  if (image->dest) return UiSize(image->dest->right, image->dest->bottom);
  UiSize size;
  if (image->source) {
    size = UiSize(image->source->GetWidth(), image->source->GetHeight());
  } else if (auto natural = GetImageMeasurer()->MeasureImage(*image)) {
    size = *natural;
    DpiManager::GetInstance()->ScaleSize(size);
  }
  // An explicit width or height replaces just its own side, without keeping proportions: 40 x 30
  // with a width of 20 becomes 20 x 30.
  if (image->width) size.cx = *image->width;
  if (image->height) size.cy = *image->height;
  return size;
}

UiSize Control::EstimateContent(UiSize available) {
  UiSize image = EstimateImage();
  if (text_.empty()) return image;
  // Zero stands for no width limit, which is what a non-positive available width gives. With 100
  // available, paddings of 8 and 8, and a maximum of 60, the text gets 84 here and 60 after the
  // next line.
  int max_width = available.cx > 0 ? available.cx - text_padding_.left - text_padding_.right : 0;
  if (max_width_ >= 0) max_width = std::min(max_width > 0 ? max_width : max_width_, max_width_);
  UiSize text = GetTextMeasurer()->MeasureText(text_, font_, text_style_, max_width);
  // Image and text share the same area, so each side takes the larger of the two instead of their
  // sum. Only the text is widened by the padding.
  return UiSize(std::max(image.cx, text.cx + text_padding_.left + text_padding_.right),
                std::max(image.cy, text.cy + text_padding_.top + text_padding_.bottom));
}

// The folder of the layout being applied on this thread, empty outside a LayoutScope. ImageBase
// falls back to the theme folder then.
thread_local std::u16string building_folder;

// The member is initialized before the body runs, so saved_ holds the outer folder and nested
// scopes restore it in turn. Scopes must therefore close in reverse order of opening.
Control::LayoutScope::LayoutScope(const std::u16string& folder) : saved_(building_folder) { building_folder = folder; }
Control::LayoutScope::~LayoutScope() { building_folder = saved_; }

std::u16string Control::ImageBase() const {
  return building_folder.empty() ? GlobalManager::GetThemePath() : building_folder;
}

uint32_t Control::ResolveColor(const std::u16string& color) const { return GlobalManager::ParseColor(color); }

void Control::SetBkImage(const std::u16string& image) {
  // Read before bk_image_ is replaced below. The length test keeps size() - 4 from wrapping around
  // on short names.
  bool was_gif = bk_image_.resolved.size() >= 4 &&
                 bk_image_.resolved.compare(bk_image_.resolved.size() - 4, 4, u".gif") == 0;
  bk_image_ = ParseImageDescription(image, ImageBase());
  bool is_gif = bk_image_.resolved.size() >= 4 &&
                bk_image_.resolved.compare(bk_image_.resolved.size() - 4, 4, u".gif") == 0;
  if (is_gif) {
    // A new animation starts at frame 0, and counts as playing only if the control is visible now.
    gif_playing_ = IsVisible();
    gif_frame_ = 0;
  } else if (was_gif) {
    gif_playing_ = false;
  }
  Invalidate();
  // Only an "auto" side depends on the image, so fixed and stretching controls need just the
  // repaint.
  if (fixed_width_ == DUI_LENGTH_AUTO || fixed_height_ == DUI_LENGTH_AUTO) ArrangeParent();
}

void Control::SetBkColor(const std::u16string& color) {
  bk_color_name_ = color;
  // Resolved once here, whereas border and text colours are kept by name and resolved at each
  // paint.
  bk_color_ = ResolveColor(color);
  Invalidate();
}

void Control::SetStateImage(const std::u16string& slot, const std::u16string& image) {
  if (image.empty()) {
    // An empty value removes the entry, so Paint falls back to "normalimage" for that state.
    state_images_.erase(slot);
  } else {
    state_images_[slot] = ParseImageDescription(image, ImageBase());
  }
  Invalidate();
  if (fixed_width_ == DUI_LENGTH_AUTO || fixed_height_ == DUI_LENGTH_AUTO) ArrangeParent();
}

std::u16string Control::GetStateImage(const std::u16string& slot) const {
  auto it = state_images_.find(slot);
  return it == state_images_.end() ? std::u16string() : it->second.text;
}

void Control::SetAlpha(int alpha) {
  alpha_ = std::clamp(alpha, 0, 255);
  Invalidate();
}

void Control::SetBorderColor(const std::u16string& color) { border_color_name_ = color; }

// Applies the classes from left to right, so a later class overrides an earlier one. Attributes
// are applied in the order they are listed, so those written after "class" override what the class
// set. An unknown class is logged and the remaining ones still apply.
void Control::SetClass(const std::u16string& classes) {
  class_ = classes;
  for (const auto& name : SplitBlank(classes)) {
    std::u16string attributes = GlobalManager::GetClassAttributes(name);
    if (attributes.empty()) {
      logkit::Warn("control {}: unknown style class {}", U8(name_), U8(name));
      continue;
    }
    ApplyAttributeList(attributes);
  }
}

void Control::SetText(const std::u16string& text) {
  if (text_ == text) return;
  text_ = text;
  Invalidate();
  if (fixed_width_ == DUI_LENGTH_AUTO || fixed_height_ == DUI_LENGTH_AUTO) ArrangeParent();
}

void Control::SetTextPadding(UiRect padding, bool bNeedDpiScale) {
  if (bNeedDpiScale) DpiManager::GetInstance()->ScaleRect(padding);
  text_padding_ = padding;
  Invalidate();
}

// Looks for the requested slot first, then the normal colour, then the global default, so a
// control needs to name only the colours that differ.
std::u16string Control::GetTextColor(const std::u16string& slot) const {
  auto it = text_colors_.find(slot);
  if (it != text_colors_.end()) return it->second;
  it = text_colors_.find(u"normaltextcolor");
  return it != text_colors_.end() ? it->second : GlobalManager::GetDefaultTextColor();
}

void Control::ApplyAttributeList(const std::u16string& list) {
  for (const auto& [name, value] : ParseAttributeList(list)) SetAttribute(name, value);
}

// Finds the attribute by name, parses the value and hands it to the matching setter or field. A
// value that fails to parse clears ok, leaves the setting as it was and is logged once at the end;
// "align" is the exception, as it still applies the words it knows.
void Control::SetAttribute(const std::u16string& name, const std::u16string& value) {
  DpiManager* dpi = DpiManager::GetInstance();
  bool ok = true;
  if (name == u"name") {
    name_ = value;
  } else if (name == u"class") {
    SetClass(value);
  } else if (name == u"width") {
    int cx = ParseLength(value, ok);
    // ParseLength has already scaled the number, so the setter is told not to scale it again.
    if (ok) SetFixedWidth(cx, true, false);
  } else if (name == u"height") {
    int cy = ParseLength(value, ok);
    if (ok) SetFixedHeight(cy, false);
  } else if (name == u"minwidth" || name == u"maxwidth" || name == u"minheight" || name == u"maxheight") {
    auto v = ParseInt(value);
    ok = v.has_value();
    if (ok) {
      // Any negative number means no limit and is stored as -1 without scaling.
      int scaled = *v >= 0 ? dpi->ScaleValue(*v) : -1;
      if (name == u"minwidth") min_width_ = scaled;
      else if (name == u"maxwidth") max_width_ = scaled;
      else if (name == u"minheight") min_height_ = scaled;
      else max_height_ = scaled;
    }
  } else if (name == u"margin") {
    auto r = ParseRect(value);
    ok = r.has_value();
    if (ok) SetMargin(*r, true);
  } else if (name == u"textpadding") {
    auto r = ParseRect(value);
    ok = r.has_value();
    if (ok) SetTextPadding(*r, true);
  } else if (name == u"halign") {
    halign_ = value == u"center" ? kHorAlignCenter : value == u"right" ? kHorAlignRight : kHorAlignLeft;
  } else if (name == u"valign") {
    valign_ = value == u"center" ? kVerAlignCenter : value == u"bottom" ? kVerAlignBottom : kVerAlignTop;
  } else if (name == u"float") {
    float_ = ParseBool(value);
  } else if (name == u"visible") {
    SetVisible(ParseBool(value));
  } else if (name == u"enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == u"mouse") {
    mouse_enabled_ = ParseBool(value);
  } else if (name == u"alpha") {
    auto v = ParseInt(value);
    ok = v.has_value();
    if (ok) SetAlpha(*v);
  } else if (name == u"bkcolor") {
    SetBkColor(value);
  } else if (name == u"bkimage") {
    SetBkImage(value);
  } else if (name == u"normalimage" || name == u"hotimage" || name == u"pushedimage" ||
             name == u"disabledimage" || name == u"selectednormalimage" || name == u"selectedhotimage" ||
             name == u"selectedpushedimage" || name == u"selecteddisabledimage" || name == u"foreimage" ||
             name == u"selectedforeimage") {
    SetStateImage(name, value);
  } else if (name == u"bordersize") {
    auto v = ParseInt(value);
    ok = v.has_value();
    if (ok) border_size_ = dpi->ScaleValue(*v);
  } else if (name == u"bordercolor") {
    SetBorderColor(value);
  } else if (name == u"borderround") {
    auto s = ParseSize(value);
    ok = s.has_value();
    if (ok) {
      border_round_ = *s;
      dpi->ScaleSize(border_round_);
    }
  } else if (name == u"text") {
    SetText(value);
  } else if (name == u"font") {
    font_ = value;
  } else if (name == u"textcolor" || name == u"normaltextcolor") {
    // Both names write the same slot, so the one applied last wins.
    text_colors_[u"normaltextcolor"] = value;
  } else if (name == u"hottextcolor" || name == u"pushedtextcolor" || name == u"selectedtextcolor" ||
             name == u"disabledtextcolor" || name == u"prompttextcolor") {
    text_colors_[name] = value;
  } else if (name == u"align") {
    // Each direction changes only when the value names it: "center" alone
    // keeps the vertical centring, "bottom" alone the horizontal placement.
    UINT style = text_style_;
    auto words = SplitBlank(value);
    auto names = [&](std::initializer_list<const char16_t*> list) {
      for (const auto& word : words)
        for (const char16_t* w : list)
          if (word == w) return true;
      return false;
    };
    // Left and top have no flag of their own; they are what remains once the other flags of that
    // direction are cleared. Starting from kTextVCenter, "right bottom" ends with kTextRight and
    // kTextBottom, while "right" alone keeps kTextVCenter.
    if (names({u"left", u"center", u"right"})) style &= ~(kTextCenter | kTextRight);
    if (names({u"top", u"vcenter", u"bottom"})) style &= ~(kTextVCenter | kTextBottom);
    for (const auto& part : words) {
      if (part == u"center") style |= kTextCenter;
      else if (part == u"right") style |= kTextRight;
      else if (part == u"vcenter") style |= kTextVCenter;
      else if (part == u"bottom") style |= kTextBottom;
      else if (part != u"left" && part != u"top") ok = false;
    }
    text_style_ = style;
  } else if (name == u"singleline") {
    // Single line and word break exclude each other, so setting one always clears the other.
    text_style_ = ParseBool(value) ? (text_style_ | kTextSingleLine) & ~kTextWordBreak
                                   : (text_style_ & ~kTextSingleLine) | kTextWordBreak;
  } else if (name == u"endellipsis") {
    text_style_ = ParseBool(value) ? text_style_ | kTextEndEllipsis : text_style_ & ~kTextEndEllipsis;
  } else if (name == u"tooltiptext") {
    tooltip_ = value;
  } else if (name == u"cursortype") {
    cursor_ = value == u"hand" ? kCursorHand : value == u"ibeam" ? kCursorHandIbeam : kCursorArrow;
  } else if (name == u"dataid") {
    data_id_ = value;
  } else if (name == u"face") {
    face_ = value;
  } else {
    logkit::Warn("{} {}: unknown attribute {}=\"{}\"", U8(GetType()), U8(name_), U8(name), U8(value));
  }
  if (!ok) logkit::Warn("{} {}: bad value {}=\"{}\"", U8(GetType()), U8(name_), U8(name), U8(value));
}

void Control::Invalidate() {
  // Before the first SetPos the rectangle means nothing, so there is no area to repaint.
  if (window_ && laid_out_) window_->Invalidate(rect_);
}

// Paints from back to front: background colour, background image, state image, text, border. The
// order matters, as later parts cover earlier ones.
void Control::Paint(IRenderContext* render, const UiRect& rcPaint) {
  if (!render || alpha_ == 0) return;
  UiRect area = rect_;
  // The intersection only decides whether to paint at all; the drawing calls below still get the
  // full rectangle.
  if (!area.Intersect(rcPaint)) return;
  // The top byte of the colour is its alpha; a fully transparent colour needs no fill.
  if (bk_color_ >> 24) render->FillRect(rect_, bk_color_, alpha_);
  if (!bk_image_.IsEmpty()) render->DrawImage(bk_image_, rect_, alpha_);
  static const char16_t* kSlots[] = {u"normalimage", u"hotimage", u"pushedimage", u"disabledimage"};
  const ImageDescription* state_image = nullptr;
  auto find = [&](const char16_t* slot) -> const ImageDescription* {
    auto it = state_images_.find(slot);
    return it == state_images_.end() ? nullptr : &it->second;
  };
  // The state is used as an index, so kSlots must keep the order of ControlStateType. A disabled
  // control takes slot 3 whatever its state says.
  int index = enabled_ ? static_cast<int>(state_) : 3;
  state_image = find(kSlots[index]);
  if (!state_image) state_image = find(u"normalimage");
  if (state_image) render->DrawImage(*state_image, rect_, alpha_);
  if (!text_.empty()) {
    UiRect text_rect = rect_;
    text_rect.Deflate(text_padding_);
    const char16_t* slot = !enabled_ ? u"disabledtextcolor"
                           : state_ == kControlStateHot ? u"hottextcolor"
                           : state_ == kControlStatePushed ? u"pushedtextcolor"
                                                           : u"normaltextcolor";
    render->DrawText(text_, text_rect, ResolveColor(GetTextColor(slot)), font_, text_style_, alpha_);
  }
  if (border_size_ > 0) render->DrawBorder(rect_, border_size_, ResolveColor(border_color_name_), border_round_, alpha_);
}

// A negative frame, the default, stops the animation where it is; otherwise it stops showing the
// given frame.
void Control::StopGifPlay(int frame) {
  gif_playing_ = false;
  if (frame >= 0) gif_frame_ = frame;
}

void Control::StartGifPlay() { gif_playing_ = true; }

void Control::SetState(ControlStateType state) {
  if (state_ == state) return;
  state_ = state;
  Invalidate();
}

void Control::ArrangeParent() {
  if (parent_) parent_->Arrange();
}

void Control::Activate() {}

// Looks up through the parents, so marking one box as removed counts for everything inside it
// without touching the descendants.
bool Control::IsRemoved() const {
  for (const Control* c = this; c; c = c->parent_)
    if (c->removed_) return true;
  return false;
}

// Keeps the pointer state and passes selected events on to callbacks. Types that fall to the
// default, such as keys, have no effect here and are left for derived classes.
void Control::HandleMessage(EventArgs& msg) {
  if (!enabled_ && IsInputEvent(msg.Type)) return;
  switch (msg.Type) {
    case kEventMouseEnter:
      // Back over the control it was pressed on, the pointer pushes it again.
      SetState(window_ && window_->GetCaptureControl() == this ? kControlStatePushed : kControlStateHot);
      break;
    case kEventMouseLeave:
      // The leave event also reaches disabled controls, and the test keeps them from losing their
      // disabled state.
      if (enabled_) SetState(kControlStateNormal);
      SendEvent(kEventMouseLeave, msg.wParam, msg.lParam);
      break;
    case kEventMouseMove:
      SendEvent(msg);
      break;
    case kEventMouseButtonDown:
      SetState(kControlStatePushed);
      break;
    case kEventMouseButtonUp: {
      // The release comes to the control the press went to (the window's
      // capture), wherever the pointer went meanwhile: released over it, it
      // is a click.
      bool inside = rect_.IsPointIn(msg.ptMouse);
      SetState(inside ? kControlStateHot : kControlStateNormal);
      // The state is settled before Activate, so an override that raises events shows its
      // callbacks the hot state. Released outside, the press ends without a click.
      if (inside) Activate();
      break;
    }
    case kEventMouseDoubleClick:
    case kEventSetFocus:
    case kEventKillFocus:
    case kEventMouseScrollWheel:
      SendEvent(msg);
      break;
    default:
      break;
  }
}

void Control::AttachEvent(EventType type, const EventCallback& callback) {
  events_[type].push_back(callback);
}

void Control::DetachEvent(EventType type) { events_.erase(type); }

bool Control::SendEvent(EventType type, WPARAM wParam, LPARAM lParam) {
  EventArgs args;
  args.Type = type;
  args.pSender = this;
  args.wParam = wParam;
  args.lParam = lParam;
  if (window_) args.ptMouse = window_->GetLastMousePos();
  return SendEvent(args);
}

// Runs the control's own callbacks, then those of each ancestor box, until one returns false.
// pSender stays the control that raised the event all the way up.
bool Control::SendEvent(EventArgs& args) {
  // Keeps this control and its boxes in memory while callbacks run, as long as they are removed
  // through DeleteControlSafely.
  EventDispatchScope scope;
  args.pSender = this;
  auto own = events_.find(args.Type);
  if (own != events_.end()) {
    // A copy, because a callback may attach or detach callbacks for the same event. Such changes
    // count from the next event on; one detached midway still runs this time.
    std::vector<EventCallback> callbacks = own->second;
    for (const auto& callback : callbacks) {
      // An earlier callback may have removed the control, and the remaining ones must not act on
      // it.
      if (IsRemoved()) return false;
      if (!callback(&args)) return false;
    }
  }
  // A control removed by its last own callback does not bubble, yet the call returns true, so true
  // does not prove that the control is still in the tree.
  for (Box* box = IsRemoved() ? nullptr : parent_; box; box = box->GetParent()) {
    const auto* bubbled = box->BubbledCallbacks(args.Type);
    if (!bubbled) continue;
    std::vector<EventCallback> callbacks = *bubbled;
    for (const auto& callback : callbacks) {
      if (IsRemoved()) return false;
      if (!callback(&args)) return false;
    }
  }
  return true;
}

// The control itself is the only candidate here. Null lets the search go on to whatever else lies
// at that point.
Control* Control::FindControlAt(const CPoint& point) {
  if (!IsVisible() || !mouse_enabled_ || !rect_.IsPointIn(point)) return nullptr;
  return this;
}

}  // namespace ui
