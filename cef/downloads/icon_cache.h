// The program icon cache: catalogue icons and carousel pictures kept on disk
// and downloaded, one after another, by one background worker.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/simple_thread.h"
#include "platform/os/win_types.h"

class CDownIconTask;

class ZuDownloadIconMgr : public ISimpleThreatCallback {
 public:
  // How long Stop waits for a worker busy with a slow download.
  static constexpr DWORD kStopWaitMs = 5000;

  // The process-wide cache: icons in <program folder>\softiconcache\, pictures
  // in the user's temporary folder. Its worker runs from here on.
  static ZuDownloadIconMgr& GetInstance();

  // A cache of its own folders (each with a trailing '\'), made when missing.
  ZuDownloadIconMgr(std::u16string icon_folder, std::u16string temp_folder);
  ~ZuDownloadIconMgr() override;
  ZuDownloadIconMgr(const ZuDownloadIconMgr&) = delete;
  ZuDownloadIconMgr& operator=(const ZuDownloadIconMgr&) = delete;

  // The service start-up: makes sure the worker runs (after a Stop as well).
  void StartWorker();

  // Queue a download; `window`, when given, gets UM_ICON_READY (id, tag) once
  // the file is stored. Nothing is queued for an empty URL (or softid 0).
  void DownloadIcon(const std::u16string& url, int softid, int tag, HWND window);
  void DownloadIconToFolder(const std::u16string& url, int softid, const std::u16string& folder);
  void DownloadImage(const std::u16string& url, int tag, HWND window);

  // The cached file when it exists and holds a picture, else the skin's
  // default picture.
  std::u16string GetIconPath(int softid) const;
  std::u16string GetImagePath(const std::u16string& url) const;

  // Where the icon of a softid is stored ("<softid>.png"), whether or not it is.
  std::u16string IconFilePath(int softid) const;
  bool HasIconFile(int softid) const;
  // Where a picture of `url` is stored: a hash of the URL and an extension
  // kept only when it is one of the picture kinds, never URL text itself.
  std::u16string ImageFilePath(const std::u16string& url) const;

  const std::u16string& icon_folder() const { return icon_folder_; }
  const std::u16string& temp_folder() const { return temp_folder_; }

  // The exit sequence: asks the worker to end (a running transfer is
  // cancelled), waits up to kStopWaitMs and abandons it if it still runs.
  // Queued tasks are dropped. Returns 1.
  int Stop();

  DWORD Run(void* argument) override;

 private:
  void Queue(std::unique_ptr<CDownIconTask> task);
  void RunTask(CDownIconTask& task);

  const std::u16string icon_folder_;
  const std::u16string temp_folder_;
  SimpleThread worker_;
  std::mutex lock_;  // guards queue_, stopping_ and the worker record
  std::condition_variable work_;
  std::vector<std::unique_ptr<CDownIconTask>> queue_;
  bool stopping_ = false;
  // Shared with the running task so that Stop can cancel its transfer.
  std::shared_ptr<std::atomic<bool>> cancel_;
};

// The skin's default pictures.
inline constexpr const char16_t* kDefaultSoftIcon = u"skin\\images\\default_soft_icon.png";
inline constexpr const char16_t* kDefaultImage = u"skin\\images\\image_default.png";
