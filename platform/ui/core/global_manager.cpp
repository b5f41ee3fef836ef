/*
 * Keeps the kit's shared state in one function-local object and serves skin files, styles and
 * parsed layouts from it. A layout name is resolved against the theme folder, looked up in the
 * cache, and on a miss read through ReadFile and parsed; FillBoxWithCache then hands the tree to
 * LayoutBuilder. Startup reads global.xml through ReadFile too, so an archive that should supply
 * it has to be opened first. Opening or closing an archive drops the cached layouts, as the same
 * names may then lead to other files.
 */
#include "platform/ui/core/global_manager.h"

#include <mutex>

#include "platform/log/log.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/ui/control/box.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/image_description.h"
#include "platform/ui/core/layout_builder.h"
#include "platform/ui/core/render.h"
#include "platform/ui/core/values.h"
#include "platform/ui/resource/xml_document.h"
#include "platform/ui/resource/zip_archive.h"
#include "platform/ui/window/backend.h"

namespace ui {

void GlobalManagerLoadStyles(const XmlElement& global);

namespace {

struct KitState {
  std::unique_ptr<ZipArchive> zip;
  bool started = false;
  std::u16string resource_path = u"skin/";
  std::u16string theme_path = u"skin/themes/default/";
  std::u16string language_path = u"skin/lang/zh_CN/";
  std::string disk_folder;
  CreateControlCallback create_control;
  std::map<std::u16string, std::u16string> classes;
  std::map<std::u16string, uint32_t> colors;
  std::map<std::u16string, FontInfo> fonts;
  std::u16string default_font;
  // Keyed by resolved path. The shared pointers let a caller go on using a tree after the cache is
  // cleared.
  std::map<std::u16string, std::shared_ptr<const XmlElement>> layouts;
};

KitState& State() {
  static KitState state;
  return state;
}

// An empty path stays empty, so appending it adds no stray slash; ".\themes\default" becomes
// "themes/default/".
std::u16string AsFolder(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  while (path.rfind(u"./", 0) == 0) path.erase(0, 2);
  if (!path.empty() && path.back() != u'/') path += u'/';
  return path;
}

// Without a display: CJK and other wide characters take a full em, the rest
// about half of one; lines are the font size and a third high.
class EstimatingMeasurer : public ITextMeasurer {
 public:
  // With a 12 pixel font a line is 12 + 14 / 3 = 16 high, a Latin letter 6 wide and a CJK
  // character 12. Two letters and a CJK character need 24; with word break at a width of 20 the
  // last one wraps, giving 12 by 32. Breaks fall between characters, without regard to spaces.
  UiSize MeasureText(const std::u16string& text, const std::u16string& font_id, UINT style, int max_width) override {
    int size = GlobalManager::GetFont(font_id).size;
    int line_height = size + (size + 2) / 3;
    int widest = 0, lines = 0, width = 0;
    auto end_line = [&] {
      widest = std::max(widest, width);
      width = 0;
      ++lines;
    };
    for (char16_t c : text) {
      if (c == u'\n' && !(style & kTextSingleLine)) {
        end_line();
        continue;
      }
      int advance = c >= 0x2E80 ? size : (size + 1) / 2;
      // The width > 0 test keeps a character wider than max_width from leaving an empty line
      // before it.
      if ((style & kTextWordBreak) && max_width > 0 && width + advance > max_width && width > 0) end_line();
      width += advance;
    }
    // Closes the last line, so empty text still measures one line high.
    end_line();
    if ((style & kTextSingleLine) && max_width > 0) widest = std::min(widest, max_width);
    return UiSize(widest, lines * line_height);
  }
};

EstimatingMeasurer& Estimate() {
  static EstimatingMeasurer measurer;
  return measurer;
}

// Not owned: whoever installs a measurer keeps it alive until another or null replaces it.
ITextMeasurer* installed_measurer = nullptr;

class NoImageMeasurer : public IImageMeasurer {
 public:
  std::optional<UiSize> MeasureImage(const ImageDescription&) override { return std::nullopt; }
};

IImageMeasurer* installed_image_measurer = nullptr;

}  // namespace

ITextMeasurer* GetTextMeasurer() { return installed_measurer ? installed_measurer : &Estimate(); }
void SetTextMeasurer(ITextMeasurer* measurer) { installed_measurer = measurer; }

IImageMeasurer* GetImageMeasurer() {
  static NoImageMeasurer none;
  return installed_image_measurer ? installed_image_measurer : &none;
}
void SetImageMeasurer(IImageMeasurer* measurer) { installed_image_measurer = measurer; }

// The old archive goes first, so when opening fails none is left and ReadFile turns to the disk
// folder.
bool GlobalManager::OpenResZip(const void* data, size_t size, const std::string& password) {
  CloseResZip();
  State().zip = ZipArchive::Open(data, size, password);
  State().layouts.clear();
  return State().zip != nullptr;
}

void GlobalManager::CloseResZip() {
  State().zip.reset();
  State().layouts.clear();
}

bool GlobalManager::IsUseZip() { return State().zip != nullptr; }

void GlobalManager::Startup(const std::u16string& resourcePath, const CreateControlCallback& callback,
                            const std::u16string& theme, const std::u16string& language, bool adaptDpi) {
  KitState& state = State();
  state.resource_path = AsFolder(resourcePath);
  state.theme_path = state.resource_path + AsFolder(theme);
  state.language_path = state.resource_path + AsFolder(language);
  state.create_control = callback;
  DpiManager::GetInstance()->SetAdaptDPI(adaptDpi);
  // The scale must stand before global.xml is read, because font sizes are scaled as the styles
  // are loaded and are stored in pixels.
  if (adaptDpi) DpiManager::GetInstance()->SetDpi(GetWindowSystem()->Dpi());
  state.classes.clear();
  state.colors.clear();
  state.fonts.clear();
  state.default_font.clear();
  state.layouts.clear();
  std::string bytes;
  std::u16string global = state.theme_path + u"global.xml";
  if (ReadFile(global, false, bytes)) {
    if (auto parsed = ParseXml(bytes, U8(global))) GlobalManagerLoadStyles(*parsed);
  } else {
    logkit::Error("UI kit: the shared styles {} are missing", U8(global));
  }
  state.started = true;
}

void GlobalManager::ReleaseRenderFactory() {}

// The archive and the folder paths stay as they are; CloseResZip releases the archive.
void GlobalManager::Shutdown() {
  KitState& state = State();
  state.started = false;
  state.classes.clear();
  state.colors.clear();
  state.fonts.clear();
  state.layouts.clear();
  state.create_control = nullptr;
}

bool GlobalManager::IsStarted() { return State().started; }

std::u16string GlobalManager::GetResourcePath() { return State().resource_path; }
std::u16string GlobalManager::GetThemePath() { return State().theme_path; }
std::u16string GlobalManager::GetLanguagePath() { return State().language_path; }

void GlobalManager::SetDiskResourceFolder(const std::string& hostFolder) { State().disk_folder = hostFolder; }

// While an archive is open, an entry it lacks is not looked for on disk; onDisk paths go past the
// archive.
bool GlobalManager::ReadFile(const std::u16string& resolved, bool onDisk, std::string& bytes) {
  if (resolved.empty()) return false;
  if (onDisk) return os::ReadWholeFile(resolved, bytes);
  KitState& state = State();
  if (state.zip) return state.zip->Read(U8(resolved), bytes);
  std::string folder = state.disk_folder.empty() ? os::ExecutableHostDir() : state.disk_folder;
  return os::ReadWholeHostFile(folder + "/" + U8(resolved), bytes);
}

// Judges by content, not by file extension: the leading bytes of PNG, JPEG, GIF and BMP, or an svg
// tag at any place, since XML may put a declaration or comments before it.
bool GlobalManager::IsImageFile(const std::u16string& path) {
  bool on_disk = false;
  std::u16string resolved = ResolveSkinPath(path, GetThemePath(), &on_disk);
  std::string bytes;
  if (!ReadFile(resolved, on_disk, bytes) || bytes.size() < 4) return false;
  auto starts = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
  return starts("\x89PNG\r\n\x1a\n") || starts("\xFF\xD8\xFF") || starts("GIF87a") || starts("GIF89a") ||
         starts("BM") || bytes.find("<svg") != std::string::npos;
}

std::shared_ptr<const XmlElement> GlobalManager::LoadLayout(const std::u16string& xmlPath) {
  KitState& state = State();
  bool on_disk = false;
  std::u16string resolved = ResolveSkinPath(xmlPath, state.theme_path, &on_disk);
  auto cached = state.layouts.find(resolved);
  if (cached != state.layouts.end()) return cached->second;
  std::string bytes;
  if (!ReadFile(resolved, on_disk, bytes)) {
    logkit::Error("UI kit: layout {} not found", U8(resolved));
    return nullptr;
  }
  auto parsed = ParseXml(bytes, U8(resolved));
  // A failed parse is not cached, so the next call reads the file again.
  if (parsed) state.layouts[resolved] = parsed;
  return parsed;
}

void GlobalManager::FillBoxWithCache(Box* box, const std::u16string& xmlPath, const CreateControlCallback& cb) {
  if (!box) return;
  auto layout = LoadLayout(xmlPath);
  if (!layout) return;
  bool on_disk = false;
  std::u16string resolved = ResolveSkinPath(xmlPath, State().theme_path, &on_disk);
  // Keeps the last slash: "skin/themes/default/cef/a.xml" gives "skin/themes/default/cef/", the
  // base for relative names inside that layout.
  std::u16string folder = resolved.substr(0, resolved.find_last_of(u'/') + 1);
  LayoutBuilder::FillBox(box, *layout, folder, cb);
}

std::u16string GlobalManager::GetClassAttributes(const std::u16string& className) {
  auto it = State().classes.find(className);
  return it == State().classes.end() ? std::u16string() : it->second;
}

void GlobalManager::AddClass(const std::u16string& className, const std::u16string& attributes) {
  if (!className.empty()) State().classes[className] = attributes;
}

std::optional<uint32_t> GlobalManager::GetTextColor(const std::u16string& name) {
  auto it = State().colors.find(name);
  if (it == State().colors.end()) return std::nullopt;
  return it->second;
}

void GlobalManager::AddTextColor(const std::u16string& name, uint32_t argb) {
  if (!name.empty()) State().colors[name] = argb;
}

// Empty text gives 0 without a log line; a name that is neither a colour value nor in the shared
// styles gives 0 with a warning.
uint32_t GlobalManager::ParseColor(const std::u16string& text) {
  if (text.empty()) return 0;
  if (auto argb = ParseArgb(text)) return *argb;
  if (auto named = GetTextColor(text)) return *named;
  logkit::Warn("UI kit: unknown colour {}", U8(text));
  return 0;
}

// An unknown id falls back to the default font, and without one to a plain FontInfo of size 12.
// The reference may point into the font table, so it must not be kept across Startup or Shutdown,
// which clear it.
const FontInfo& GlobalManager::GetFont(const std::u16string& id) {
  static const FontInfo fallback;
  KitState& state = State();
  auto it = state.fonts.find(id.empty() ? state.default_font : id);
  if (it == state.fonts.end()) it = state.fonts.find(state.default_font);
  return it == state.fonts.end() ? fallback : it->second;
}

void GlobalManager::AddFont(const std::u16string& id, const FontInfo& font, bool isDefault) {
  KitState& state = State();
  state.fonts[id] = font;
  // The first font added serves as the default until one marked as default replaces it.
  if (isDefault || state.default_font.empty()) state.default_font = id;
}

std::u16string GlobalManager::GetDefaultFontId() { return State().default_font; }

// Gives the name and not the value when the styles define it, so the caller still has to resolve
// the result, as ParseColor does.
std::u16string GlobalManager::GetDefaultTextColor() {
  return GetTextColor(u"default_font_color") ? u"default_font_color" : u"#FF000000";
}

const CreateControlCallback& GlobalManager::GetGlobalCreateControl() { return State().create_control; }

}  // namespace ui
