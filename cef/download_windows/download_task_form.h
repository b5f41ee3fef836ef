// The add-download dialog: links (one per line, "thunder://" links too) or
// one torrent file, and the folder they go to, handed to the download
// engine. Links the engine did not take stay in the box and are named to
// the user; the dialog closes only when everything was handed over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/core/event.h"
#include "platform/ui/window/window_impl_base.h"

namespace ui {
class Button;
class Label;
class RichEdit;
class TabBox;
}  // namespace ui

class CDownloadTaskForm : public ui::WindowImplBase {
 public:
  // Class, caption and id of its own: a hidden download manager ("Download")
  // never stands in the way of a hand-over.
  static constexpr char16_t kClassName[] = u"DownloadTask";
  static constexpr char16_t kCaption[] = u"岚柏软件管家";

  // `start_text`: a link or torrent path, quotes already removed (may be empty).
  explicit CDownloadTaskForm(std::u16string start_text);

  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"download_task.xml"; }
  std::u16string GetWindowClassName() const override { return kClassName; }
  std::u16string GetWindowId() const override { return kClassName; }
  void InitWindow() override;

  void SetTorrentFile(const std::u16string& path);
  bool OnClick(ui::EventArgs* args);

  const std::u16string& torrent_path() const { return torrent_path_; }
  const std::u16string& start_text() const { return start_text_; }

 private:
  void ChangeFolder();
  void ChooseTorrent();
  void ForgetTorrent();
  void Submit();
  void SubmitTorrent(const std::u16string& folder);
  void SubmitLinks(const std::u16string& folder);
  // Everything was handed over: no second submission, and the dialog goes.
  void Finish();

  ui::TabBox* pages_ = nullptr;
  ui::RichEdit* links_box_ = nullptr;
  ui::RichEdit* folder_box_ = nullptr;
  std::u16string torrent_path_;
  ui::Label* torrent_name_ = nullptr;
  ui::Button* add_button_ = nullptr;
  ui::Button* remove_button_ = nullptr;
  ui::Button* ok_button_ = nullptr;
  std::u16string start_text_;
};

// One line of the links box as it goes to the engine: a "thunder://" line
// decoded (none when it decodes to nothing), any other line unchanged.
std::optional<std::u16string> LinkOfLine(const std::u16string& line);
