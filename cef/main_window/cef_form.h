// CefForm: the main window. It hosts the catalogue browser, the left tab bar,
// the title bar (search box, back, menu, download ring and badge), the native
// disk-clean and uninstall panes, and it receives every message the workers,
// pop-ups and later program starts send.
//
// One class, one source file per job. Each file's members and methods stand
// in a section of their own below, marked with the file that defines them; a
// file adds members only to its own section.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "browser/cef_control.h"
#include "browser/cef_js_bridge.h"
#include "cef/discovery/search_typing_rule.h"
#include "cef/main_window/main_tab.h"
#include "platform/os/win_types.h"
#include "platform/ui/base/lock.h"
#include "platform/ui/nim_comp/shadow_wnd_base.h"

struct UninstallSoftRecord;

namespace ui {
class Box;
class Combo;
class ListBox;
class CircleProgress;
class Control;
class HBox;
class Label;
class OptionBox;
class RichEdit;
class TabBox;
class VBox;
}  // namespace ui

class CefForm : public nim_comp::ShadowWndBase {
 public:
  // ===== cef_form.cpp: the frame =====
  explicit CefForm(const std::u16string& start_text);
  ~CefForm() override;

  std::u16string GetWindowClassName() const override;
  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"main.xml"; }
  ui::Control* CreateControl(const std::u16string& class_name) override;
  void InitWindow() override;
  LRESULT OnNcActivate(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) override;

  std::u16string start_download() const { return start_download_; }
  std::u16string start_page() const { return start_page_; }
  ui::CefControlBase* browser_control() const { return cef_control_; }
  // The catalogue site's root, normalised once at construction (scheme and
  // host in lower case, no default port, one trailing '/'), and its home
  // page: root + "quellora/". Every catalogue URL is built from these.
  const std::u16string& catalogue_root() const { return catalogue_root_; }
  std::u16string CatalogueHome() const { return catalogue_root_ + u"quellora/"; }

 private:
  void ParseStartArguments(const std::u16string& start_text);
  void FindFrameControls();
  void AttachCallbacks();
  void SetChannelCookies();
  void LoadStartPage();
  void SetProgramIcon();
  // On MiscThread: the services' start-up, in order (each file starts its
  // own). Static, like each step: they get the window's handle and never
  // touch the window object, which may be destroyed meanwhile.
  static void StartServices(HWND window);

  std::u16string catalogue_root_;
  ui::CefControlBase* cef_control_ = nullptr;
  ui::CefControlBase* cef_control_dev_ = nullptr;
  ui::Control* btn_dev_tool_ = nullptr;
  std::u16string start_download_;
  std::u16string start_page_;
  ui::TabBox* main_tab_ = nullptr;
  ui::VBox* main_clean_ = nullptr;
  ui::HBox* main_head_box_ = nullptr;
  ui::HBox* main_uninstall_head_box_ = nullptr;
  ui::Control* btn_menu_ = nullptr;
  ui::OptionBox* edit_search_def_ = nullptr;
  ui::Label* lbl_search_ = nullptr;
  ui::Label* lbl_search_info_ = nullptr;
  ui::RichEdit* edit_search_ = nullptr;
  MainTabId current_tab_ = kTabRecommend;
  ui::CircleProgress* download_circleprogress_ = nullptr;
  ui::Control* btn_down_ = nullptr;
  ui::Control* btn_down1_ = nullptr;
  ui::Label* lbl_down_count_ = nullptr;
  ui::Label* lbl_loading_ = nullptr;
  ui::VBox* vbox_loading_ = nullptr;
  ui::Label* lbl_need_update_count_ = nullptr;
  ui::Label* lbl_need_update_count1_ = nullptr;
  ui::VBox* weak_network_alert_ = nullptr;
  // Guards history_ (taken for every access, though only the UI thread uses it).
  nbase::NLock history_lock_;
  std::deque<std::pair<MainTabId, std::u16string>> history_;
  // When the weak-network banner was last shown (monotonic nanoseconds);
  // never at first, so that the first weak report of a run is shown.
  static constexpr int64_t kNeverShown = INT64_MIN;
  int64_t weak_network_last_shown_ = kNeverShown;
  std::mutex weak_network_lock_;

 public:
  // ===== cef_form_tabs.cpp: tabs and navigation =====
  void SelectTab(int index);
  int SwitchTab(MainTabId tab, const std::u16string& url);
  void HighlightTab(MainTabId tab);
  bool GetTabUrl(MainTabId tab, std::u16string& url) const;
  bool GetCurrentUrl(std::u16string& url) const;
  bool PushHistory(MainTabId tab, const std::u16string& url);
  bool PopHistoryIfShown();
  void ClearHistory();
  void ApplyStartPage();
  void CallRefreshIndex();
  bool IsTabUrlShown(MainTabId tab) const;
  // The title bar's back button (clicked through OnClick).
  void OnBackClicked();
  // The browser control's load callbacks; the search box's file adds the
  // loading overlay (ShowLoadingOverlay, HideLoadingOverlay).
  void OnLoadStart();
  void OnLoadEnd(int http_status);
  MainTabId current_tab() const { return current_tab_; }
  size_t history_size();

 private:
  // Shows the web page (0), the clean pane (1) or the uninstall pane (2)
  // with the title-bar boxes that belong to it.
  void ShowMainPage(int page);
  void LoadInBrowser(const std::u16string& url);
  // The start asked for the disk-clean pane ("lbrclean_desk"): the clean
  // button passes that on until a tab is selected, though the start-page
  // value itself is emptied after the load end that applied it.
  bool clean_from_desk_ = false;

 public:
  bool clean_from_desk() const { return clean_from_desk_; }

 public:
  // ===== cef_form_natives.cpp: the page natives =====
  // After-created callback of the catalogue browser: every native, in order.
  void RegisterNatives(CefRefPtr<CefBrowser> browser);
  // At every load end: "ShowMessageBox" (refused after the first time).
  void RegisterShowMessageBox();

 protected:
  using NativeMethod = void (CefForm::*)(const std::string& params, CppReplyCallback reply);
  // A native bound weakly to the window: called after the window is gone it
  // does nothing and never replies.
  CppFunction WeakNative(NativeMethod method);

 private:
  void RegisterNative(const std::u16string& name, CppFunction native);
  void NativeGetServiceId(const std::string& params, CppReplyCallback reply);
  void NativeReport(const std::string& params, CppReplyCallback reply);
  void NativeGetInterfaceVer(const std::string& params, CppReplyCallback reply);
  void NativeSelectTab(const std::string& params, CppReplyCallback reply);
  void NativeOpenUrl(const std::string& params, CppReplyCallback reply);
  // A web address (http or https) to the desktop's browser; false when it is
  // none or could not be handed on.
  bool OpenInDesktopBrowser(const std::string& url);
  void NativeShowMessageBox(const std::string& params, CppReplyCallback reply);

 public:
  // ===== cef_form_hub.cpp: the window message hub =====
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnDownloadProgress(WPARAM wparam, LPARAM lparam);
  bool CallRefreshSoftState(const std::u16string& json);
  bool UpdateDownloadRing(const std::u16string& json);
  void ShowDownloadCount(int count);
  void OnDeleteDownload(int softid);
  void OnDownloadFailed(int softid);
  void OpenPage(int code, int softid);
  void OnSharedMemoryHandover(WPARAM kind);
  void OnTimer(UINT_PTR timer_id);
  void OnNetworkQuality(WPARAM weak);
  // The monotonic clock of the weak-network rule, in nanoseconds; tests
  // put in a clock of their own.
  void set_monotonic_clock(std::function<int64_t()> clock) { monotonic_clock_ = std::move(clock); }
  int loading_frame() const { return loading_frame_; }

 private:
  static bool AcceptsFromOtherProcess(UINT message);
  void OpenSoftPage(int softid, bool install);
  void ClosePopupsOnFocus(UINT message);
  void ClosePopupsOnClick(LPARAM point);
  // `gaining`: the window that gets the keyboard (WM_KILLFOCUS's wParam).
  void ClosePopupsOnKillFocus(WPARAM gaining);
  void MoveFocusOffSearchBox();
  void LeaveEmptyUninstallBox(const ui::CPoint& cursor);
  int loading_frame_ = 1;
  std::function<int64_t()> monotonic_clock_;

 public:
  // ===== cef_form_downloads.cpp: downloads (owner: downloads) =====
  // StartServices' steps of the downloads: the icon worker, then the download
  // manager's notify window and stored list.
  static void StartIconWorker(HWND window);
  static void StartDownloadManager(HWND window);
  // A progress JSON after the page and the ring have it: the task lists
  // (the entry of the task that sent it: the message's lParam), then the
  // download manager window when it is open.
  void HandProgressToDownloads(const std::u16string& json, std::uint64_t task_serial);
  // UM_DELETE_DOWNLOAD's work on the task lists and the download window.
  void RemoveDownloadTask(int softid);
  // UM_RETRY_DOWNLOAD: the whole retry (calls OnDeleteDownload).
  void RetryDownload(int softid);
  // UM_OPEN_DOWNLOAD_FOLDER: the shell opens the download folder when it exists.
  void OpenDownloadFolder();
  // Natives "DownloadFile", "GetSoftState", "cancelinstall": null until
  // built (the page then gets "Function does not exist.").
  CppFunction DownloadFileNative();
  CppFunction GetSoftStateNative();
  CppFunction CancelInstallNative();

 private:
  void NativeDownloadFile(const std::string& params, CppReplyCallback reply);
  void NativeGetSoftState(const std::string& params, CppReplyCallback reply);
  void NativeCancelInstall(const std::string& params, CppReplyCallback reply);

 public:
  // ===== cef_form_download_windows.cpp: download manager window, add-download dialog, engine notices =====
  // The add-download dialog for a download link or a torrent path (nothing
  // for any other text, or while the dialog is open).
  void OpenDownloadDialog(const std::u16string& text);
  // The download manager window below the title bar's download button: the
  // open one shown afresh, else a new one.
  void ShowDownloadManager();
  // On MiscThread: the download engine's completion notice of a later start
  // (the text the hand-over block held), handed to the engine client.
  static void OnDownloadEngineNotice(const std::u16string& text);

 private:
  // (the download windows keep no members: they are found again by class)

 public:
  // ===== cef_form_updates.cpp: update list and badge (owner: installed) =====
  static void StartInstalledServices(HWND window);  // scanner, then the ignore list
  static void FetchUpdateExemptionList(HWND window);  // returns when the fetch has ended
  void OnSoftScanDone(WPARAM wparam, LPARAM lparam);
  void ShowUpdateCount(int count);
  void BuildUpdateList();
  void RefreshUpdateCount();
  CppFunction GetSoftListNative();
  CppFunction GetUpdateListNative();
  CppFunction CheckSoftInstallNative();
  CppFunction GetAutoUpdateListNative();
  CppFunction SetIgnoreSoftNative();
  CppFunction GetIgnoreSoftNative();
  CppFunction DeleteIgnoreSoftNative();
  // The bodies of "SetIgnoreSoft" and "DeleteIgnoreSoft" (params as wide text).
  bool SetIgnoreFromPage(const std::u16string& params);
  void DeleteIgnoreFromPage(const std::u16string& params);
  // The rule every count badge of the window follows (updates, downloads,
  // residues): hidden at 0 or less, a small red dot for 1 to 9, a wide one
  // from 10, the count as its text.
  static void ShowCountBadge(ui::Label* badge, int count);

 private:
  void NativeGetSoftList(const std::string& params, CppReplyCallback reply);
  void NativeGetUpdateList(const std::string& params, CppReplyCallback reply);
  void NativeCheckSoftInstall(const std::string& params, CppReplyCallback reply);
  void NativeGetAutoUpdateList(const std::string& params, CppReplyCallback reply);
  void NativeSetIgnoreSoft(const std::string& params, CppReplyCallback reply);
  void NativeGetIgnoreSoft(const std::string& params, CppReplyCallback reply);
  void NativeDeleteIgnoreSoft(const std::string& params, CppReplyCallback reply);

 public:
  // ===== cef_form_uninstall_pane.cpp: the uninstall pane (owner: uninstall) =====
  void InitUninstallPane();
  static void StartUninstallManager(HWND window);
  // Bubbled select (event 42) of the root box: the pane's sort selection.
  bool OnSelect(ui::EventArgs* args);
  // The message rows; each answers 1.
  void OnUninstallItemFound(WPARAM wparam, LPARAM lparam);
  void OnUninstallListReady(WPARAM wparam, LPARAM lparam);
  void OnUninstallSoft(WPARAM wparam, LPARAM lparam);
  void ShowSoftTip(WPARAM wparam, LPARAM lparam);
  void OnUninstallResult(WPARAM wparam, LPARAM lparam);

 private:
  // (members of the uninstall pane)
  void FindUninstallControls();
  void AttachUninstallClicks();
  // The rows again from the manager's list, with the filter and the search.
  void FillUninstallList();
  bool OnUninstallSearchChanged(ui::EventArgs* args);
  bool OnUninstallPaneClick(ui::EventArgs* args);
  void SetUninstallFilter(int filter);
  void AddUninstallRow(const UninstallSoftRecord& record);
  void CountUninstallRecord(const UninstallSoftRecord& record);
  void ShowUninstallCounts(int listed);
  // Rows follow the manager's busy state: the busy row shows "卸载中....",
  // every uninstall button is disabled while anything runs.
  void ApplyUninstallBusyState();
  void ShowResidueCount(int count);
  void OpenTipFolder(const std::u16string& folder);
  void OpenTipRegistryKey(const std::u16string& key_path);
  void RescanUninstallList();

  ui::ListBox* uninstall_list_ = nullptr;
  ui::Control* main_uninstall_ = nullptr;
  ui::Control* uninstall_scanning_ = nullptr;
  ui::Control* btn_rescan_ = nullptr;
  ui::Control* scan_loading_ = nullptr;
  ui::Control* lbl_soft_count_ = nullptr;
  ui::Control* lbl_soft_size_ = nullptr;
  ui::RichEdit* edit_uninstall_search_ = nullptr;
  ui::Combo* combo_uninstall_sort_ = nullptr;
  ui::Control* tip_uninstall_ = nullptr;
  bool uninstall_clicks_attached_ = false;
  uint64_t uninstall_total_size_ = 0;
  int uninstall_large_count_ = 0;
  int uninstall_recent_count_ = 0;
  int uninstall_residue_count_ = 0;
  int uninstall_filter_ = -1;

 public:
  // ===== cef_form_search.cpp: search box and loading overlay (owner: discovery) =====
  static void StartHotWords(HWND window);
  bool OnSearchBoxEvent(ui::EventArgs* args);
  void ShowSearchHint(bool show);
  void OnSetSearchText(WPARAM wparam, LPARAM lparam);
  void SearchCatalogue();
  void OnShowSearchListMessage();
  void ShowSearchList(const std::u16string& text);
  void OnResetSearchBox();
  // UM_ICON_READY with tag 1: the icon into the drop-down's rows of softid.
  void PutIconIntoSearchRows(int softid);
  // Pop-up closing (the hub decides when): hide the search drop-down and
  // the hot-word pop-up; on focus loss, keep one only while it is the
  // foreground window under the cursor.
  void HideSearchPopups();
  // Whether the pop-up must hold the activation already, or may still get
  // it from a press under way (the activation left every window of ours).
  enum class PopupActivation { kMustHaveIt, kMayBeOnItsWay };
  void HideSearchPopupsOnKillFocus(PopupActivation activation);
  // Loading overlay at every load start and end of the browser.
  void ShowLoadingOverlay();
  void HideLoadingOverlay();
  // The sprite's first frame (230 x 240 of its sheet), as every load shows it first.
  void ShowFirstLoadingFrame();

 private:
  // The hot-word pop-up under the hint, made or found again.
  void ShowHotwordPopup();
  // The screen point a pop-up hangs from: the box's left edge, just below
  // the search frame around it.
  ui::CPoint PopupAnchorBelow(ui::Control* box);
  void FocusSearchBoxAndActivate();
  // A navigation that fails before its page commits hides the overlay too.
  void AttachLoadFailureOnce();

  // The hot-word configuration's word: searched when the box is empty.
  std::u16string placeholder_word_;
  discovery::SearchTypingRule search_typing_;
  bool load_failure_attached_ = false;

 public:
  // ===== cef_form_peripheral.cpp: feedback, settings, about, version (owner: peripheral) =====
  void ShowFeedback(int type, int problem_type);
  // UM_SHOW_SETTINGS, UM_SHOW_ABOUT: open the window, or bring an open one forward.
  void ShowSettingsWindow();
  void ShowAboutWindow();
  void OnMenuUpdate();
  CppFunction RunAppNative();
  CppFunction SwiperNative();
  CppFunction FeedbackTypeNative();

 private:
  // (members of the peripheral windows)

 public:
  // ===== cef_form_clicks.cpp: clicks, menu and tray =====
  bool OnClick(ui::EventArgs* args);
  bool ShowMainMenu(ui::EventArgs* args);
  // Hides the window behind the tray icon; where the desktop has no tray it
  // is minimised instead, so that it can always be found again.
  void MinimizeToTray();
  void OnTrayNotify(LPARAM lparam);
  // The window back from the tray (or from its minimised stand-in).
  void RestoreFromTray();
  // The window is shown again, whoever showed it (the tray, a later start):
  // the tray icon goes and the taskbar button comes back.
  void LeaveTray();
  bool in_tray() const { return in_tray_; }

 private:
  void ToggleDevTools();
  void ShowDownloadPopup();
  void ResetSearchBox();
  bool in_tray_ = false;  // hidden behind the tray icon

 public:
  // ===== cef_form_close.cpp: close and exit =====
  // The close decision of the close button, Alt+F4 and the window manager's
  // close: the close prompt, the tray, or the exit after the downloads warning.
  void DecideClose();
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) override;
  LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) override;
  // wParam 0: to the tray; else the exit (the close prompt's, the tray menu's).
  LRESULT OnCloseChoice(UINT message, WPARAM wparam, LPARAM lparam);
  // The exit in order without asking anything: what a stop signal asks for.
  void ExitWithoutAsking();
  void SaveDownloadList();
  // Alt+F4 and the window manager's close arrive as the system close command.
  LRESULT MessageHandler(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  // Stop signals (Ctrl+C, SIGTERM, SIGHUP) become an orderly exit of this window.
  void ListenForStopSignals();

 private:
  // True to go on exiting: no download runs, or the user agreed to delete them.
  bool ConfirmExitWithDownloads();
  // The workers' stops and the saves both exit sequences share, then the
  // browser manager's quit (asked once per run).
  void StopServicesForExit();
  void QuitBrowserManagerOnce();
  bool exit_started_ = false;
  bool quit_asked_ = false;
};
