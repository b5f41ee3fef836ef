// Start-up and shutdown of the kit, the skin archive, shared styles
// ("global.xml": classes, fonts, text colours) and layout files.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Box;
class Control;
struct XmlElement;

using CreateControlCallback = std::function<Control*(const std::u16string& className)>;

struct FontInfo {
  std::u16string name;
  int size = 12;  // pixels, scaled
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

class GlobalManager {
 public:
  static bool OpenResZip(const void* data, size_t size, const std::string& password);
  static void CloseResZip();
  static bool IsUseZip();

  static void Startup(const std::u16string& resourcePath, const CreateControlCallback& callback,
                      const std::u16string& theme, const std::u16string& language, bool adaptDpi = true);
  static void ReleaseRenderFactory();
  static void Shutdown();
  static bool IsStarted();

  // Builds a layout file (relative to the theme folder) into an existing box;
  // the parsed file is cached.
  static void FillBoxWithCache(Box* box, const std::u16string& xmlPath, const CreateControlCallback& cb = nullptr);
  // A layout file's parsed form, cached; null when it is missing or broken.
  static std::shared_ptr<const XmlElement> LoadLayout(const std::u16string& xmlPath);

  // "skin/" and "skin/themes/default/" (archive names, '/' separated).
  static std::u16string GetResourcePath();
  static std::u16string GetThemePath();
  static std::u16string GetLanguagePath();

  // Reads a skin file: an archive entry ("skin/..."), or a disk file for a
  // Windows path; without the archive, entries are read from the resource
  // folder on disk (the program folder unless set).
  static bool ReadFile(const std::u16string& resolved, bool onDisk, std::string& bytes);
  static void SetDiskResourceFolder(const std::string& hostFolder);
  static bool IsImageFile(const std::u16string& path);

  static std::u16string GetClassAttributes(const std::u16string& className);
  static void AddClass(const std::u16string& className, const std::u16string& attributes);
  static std::optional<uint32_t> GetTextColor(const std::u16string& name);
  static void AddTextColor(const std::u16string& name, uint32_t argb);
  // A colour name of the shared styles or "#AARRGGBB"; 0 when neither.
  static uint32_t ParseColor(const std::u16string& text);
  static const FontInfo& GetFont(const std::u16string& id);
  static void AddFont(const std::u16string& id, const FontInfo& font, bool isDefault);
  static std::u16string GetDefaultFontId();
  static std::u16string GetDefaultTextColor();

  static const CreateControlCallback& GetGlobalCreateControl();
};

}  // namespace ui
