// The uninstall pane (page 2 of "main_tab", layout "uninstall_pane.xml", its
// title-bar header "uninstall_head.xml"): filters with counts, the sort
// drop-down, the search box, the rows, the detail panel, rescan and the
// residue badges; the uninstall messages; the uninstall manager's start-up.
//
// The pane reads the manager's list only as copies (GetList). Rows of a
// listing that a rescan replaced are dropped. One uninstall or clean runs at
// a time: the rows follow the manager's busy state whenever they are built.
#include <fmt/format.h>

#include <algorithm>

#include "cef/common/program_identity.h"
#include "cef/common/window_messages.h"
#include "cef/installed/install_ravuzuz.h"
#include "cef/main_window/cef_form.h"
#include "cef/uninstall/uninstall_item.h"
#include "cef/uninstall/uninstall_manager.h"
#include "cef/uninstall/uninstall_pane_rules.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/file_info.h"
#include "platform/os/fileapi.h"
#include "platform/os/registry.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/nim_comp/toast.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"

namespace {

// InitUninstallPane shows the first image while a scan runs; OnUninstallListReady swaps in the
// second.
constexpr char16_t kLoadingImage[] = u"./skin/images/uninstall_loading.gif";
constexpr char16_t kDoneImage[] = u"./skin/images/img_title_state_over.png";
// These sizes are unscaled; ShowSoftTip passes them through Scaled before use.
constexpr int kTipWidth = 330;
constexpr int kTipHeight = 195;
constexpr int kTipThreshold = 300;
// Shown when a leftovers row's program was installed again before its clean.
constexpr char16_t kReinstalledNotice[] = u"该软件已重新安装，未清除残留";
constexpr int kNoticeDurationMs = 3000;

struct FilterOption {
  const char16_t* name;
  int filter;
};
// The names serve twice: AttachUninstallClicks finds the buttons by them, and OnUninstallPaneClick
// matches the clicked control against them. A new entry therefore gets both its click handler and
// its filter.
constexpr FilterOption kFilterOptions[] = {
    {u"opt_uninstall_all", kFilterAll},       {u"opt_uninstall_error", kFilterProblem},
    {u"opt_uninstall_remain", kFilterResidue}, {u"opt_uninstall_last", kFilterRecent},
    {u"opt_uninstall_big", kFilterLarge},
};

// fmt::runtime is needed because the format is a parameter, not a constant the compiler can check.
// Each caller has to pass a UTF-8 format that fits one int: "({})" with 12 gives "(12)".
std::u16string Text(const char* format, int value) { return os::Utf8ToUtf16(fmt::format(fmt::runtime(format), value)); }

int Scaled(int value) { return ui::DpiManager::GetInstance()->ScaleValue(value); }

// Null for a list item of another type, which callers skip.
UninstallItem* RowAt(ui::ListBox* list, int i) { return dynamic_cast<UninstallItem*>(list->GetItemAt(i)); }

void SetControlText(ui::Control* control, const std::u16string& text, bool tooltip = false) {
  if (!control) return;
  control->SetText(text);
  if (tooltip) control->SetToolTipText(text);
}

}  // namespace

// A control the layout lacks, or one of another type, leaves its member null, so code that uses
// these members tests them first.
void CefForm::FindUninstallControls() {
  uninstall_list_ = dynamic_cast<ui::ListBox*>(FindControl(u"uninstall_list"));
  main_uninstall_ = FindControl(u"main_uninstall");
  uninstall_scanning_ = FindControl(u"uninstall_scanning");
  btn_rescan_ = FindControl(u"btn_rescan");
  scan_loading_ = FindControl(u"scan_loading");
  lbl_soft_count_ = FindControl(u"lbl_soft_count");
  lbl_soft_size_ = FindControl(u"lbl_soft_size");
  edit_uninstall_search_ = dynamic_cast<ui::RichEdit*>(FindControl(u"edit_uninstall_search"));
  combo_uninstall_sort_ = dynamic_cast<ui::Combo*>(FindControl(u"combo_uninstall_sort"));
  tip_uninstall_ = FindControl(u"tip_uninstall");
}

// InitUninstallPane runs again for each rescan. Without the flag the handlers would be attached
// again each time, and one click would be handled several times.
void CefForm::AttachUninstallClicks() {
  if (uninstall_clicks_attached_) return;
  uninstall_clicks_attached_ = true;
  auto click = ToWeakCallback([this](ui::EventArgs* args) { return OnUninstallPaneClick(args); });
  for (const auto& option : kFilterOptions)
    if (ui::Control* control = FindControl(option.name)) control->AttachClick(click);
  for (const char16_t* name : {u"btn_rescan", u"btn_tip_close", u"tip_open_dir", u"tip_open_reg"})
    if (ui::Control* control = FindControl(name)) control->AttachClick(click);
  if (edit_uninstall_search_)
    edit_uninstall_search_->AttachTextChange(
        ToWeakCallback([this](ui::EventArgs* args) { return OnUninstallSearchChanged(args); }));
}

// Puts the pane into its scanning state, both at the start and before a rescan: counters at zero,
// no rows, the list hidden and the scanning view shown. OnUninstallListReady turns the visible
// parts round again.
void CefForm::InitUninstallPane() {
  FindUninstallControls();
  AttachUninstallClicks();
  if (auto* all = dynamic_cast<ui::Option*>(FindControl(u"opt_uninstall_all"))) all->Selected(true, false);
  uninstall_total_size_ = 0;
  uninstall_large_count_ = uninstall_recent_count_ = uninstall_residue_count_ = 0;
  ShowUninstallCounts(0);
  if (uninstall_list_) uninstall_list_->RemoveAll();
  SetControlText(lbl_soft_count_, u"0");
  SetControlText(lbl_soft_size_, u"0M");
  if (main_uninstall_) main_uninstall_->SetVisible(false);
  if (uninstall_scanning_) uninstall_scanning_->SetVisible(true);
  if (btn_rescan_) btn_rescan_->SetVisible(false);
  if (scan_loading_) scan_loading_->SetBkImage(kLoadingImage);
  if (tip_uninstall_) tip_uninstall_->SetVisible(false);
  if (combo_uninstall_sort_) {
    combo_uninstall_sort_->RemoveAll();
    // The order of these texts is part of the sort: OnSelect passes the selected position to
    // CompareUninstallRows as the key. Moving an entry without its key would sort by something
    // else.
    for (const char16_t* text : {u"安装时间", u"软件大小", u"名称排序"}) {
      auto* item = new ui::ListContainerElement();
      item->SetClass(u"listitem");
      item->SetFixedHeight(30);
      item->SetBkColor(u"white");
      item->SetTextPadding(ui::UiRect(6, 0, 6, 0));
      item->SetText(text);
      combo_uninstall_sort_->Add(item);
    }
  }
  if (edit_uninstall_search_) {
    edit_uninstall_search_->SetDataID(u"clear");
    edit_uninstall_search_->SetText(std::u16string());
  }
  if (combo_uninstall_sort_) combo_uninstall_sort_->SelectItem(kSortInstallTime, false);
  uninstall_filter_ = kFilterAll;
}

// The task thread is set before Start, so that it is known by the time the manager begins its
// work.
void CefForm::StartUninstallManager(HWND window) {
  CUninstallRavuZuz::GetInstance()->SetTaskThreadId(kMiscThreadId);
  CUninstallRavuZuz::GetInstance()->Start(window);
}

// The flags are added as 0 or 1, and one record can raise several counters: a large, recently
// installed program counts in both. The totals only grow here, so a full recount has to zero them
// first.
void CefForm::CountUninstallRecord(const UninstallSoftRecord& record) {
  uninstall_total_size_ += record.size;
  uninstall_large_count_ += record.large;
  uninstall_recent_count_ += record.recently_installed;
  uninstall_residue_count_ += record.residue;
}

// listed is the number of programs in the whole listing, not of the rows the filter lets through.
// The other figures come from the counters, so these must be up to date before the call.
void CefForm::ShowUninstallCounts(int listed) {
  SetControlText(FindControl(u"opt_uninstall_all"), Text("全部({})", listed));
  SetControlText(FindControl(u"opt_uninstall_error"), Text("问题软件({})", 0));
  SetControlText(FindControl(u"opt_uninstall_remain"), Text("卸载残留({})", uninstall_residue_count_));
  SetControlText(FindControl(u"opt_uninstall_last"), Text("最近安装({})", uninstall_recent_count_));
  SetControlText(FindControl(u"opt_uninstall_big"), Text("大软件({})", uninstall_large_count_));
  SetControlText(lbl_soft_count_, Text("{}", listed));
  SetControlText(lbl_soft_size_, FormatByteSize(uninstall_total_size_));
}

// The row gets its layout and its place in the list before InitItem fills it with the record. From
// Add on, the list holds the row; nothing here deletes it.
void CefForm::AddUninstallRow(const UninstallSoftRecord& record) {
  if (!uninstall_list_) return;
  auto* row = new UninstallItem(GetHWND());
  ui::GlobalManager::FillBoxWithCache(row, UninstallItem::kLayout);
  uninstall_list_->Add(row);
  row->InitItem(record);
}

// wparam carries the address of one found record. The record is counted whether or not the filter
// keeps it, so the totals describe all programs found so far while the rows follow the filter and
// the search text.
void CefForm::OnUninstallItemFound(WPARAM wparam, LPARAM) {
  const auto* record = reinterpret_cast<const UninstallSoftRecord*>(wparam);
  // A row of a listing that a rescan replaced is not shown.
  if (!record || !CUninstallRavuZuz::GetInstance()->IsCurrentListing(record->listing)) return;
  CountUninstallRecord(*record);
  std::u16string search = edit_uninstall_search_ ? edit_uninstall_search_->GetText() : std::u16string();
  if (FilterKeeps(*record, uninstall_filter_, search)) AddUninstallRow(*record);
  // The index starts at 0, so the record with index 2 brings the shown count to 3.
  ShowUninstallCounts(record->index + 1);
  // The new row starts without the busy state, and an uninstall may be running.
  ApplyUninstallBusyState();
}

// A non-zero wparam is the number of a listing and is ignored if that listing has been replaced.
// Zero names no listing and is accepted as it is.
void CefForm::OnUninstallListReady(WPARAM wparam, LPARAM) {
  CUninstallRavuZuz* manager = CUninstallRavuZuz::GetInstance();
  if (wparam != 0 && !manager->IsCurrentListing(static_cast<int>(wparam))) return;
  if (btn_rescan_) btn_rescan_->SetVisible(true);
  if (scan_loading_) scan_loading_->SetBkImage(kDoneImage);
  if (uninstall_scanning_) uninstall_scanning_->SetVisible(false);
  if (main_uninstall_) main_uninstall_->SetVisible(true);
  ShowResidueCount(manager->GetResidueCount());
}

// An empty BusyRow means that nothing runs. Otherwise the row with that identity is marked busy
// and uninstalling is disabled on all rows: with rows A, B and C and B running, B is marked and
// none of the three can start another.
void CefForm::ApplyUninstallBusyState() {
  if (!uninstall_list_) return;
  const std::u16string busy = CUninstallRavuZuz::GetInstance()->BusyRow();
  for (int i = 0; i < uninstall_list_->GetCount(); ++i) {
    UninstallItem* row = RowAt(uninstall_list_, i);
    if (!row) continue;
    row->SetBusy(!busy.empty() && row->row_identity() == busy);
    row->SetUninstallEnabled(busy.empty());
  }
}

// wparam is the record's index, not the row's position, since filtering and sorting move the rows.
// The identity is read from the row with that index and handed over with it, so the manager gets
// what the user saw as well as the number. If no row has the index, nothing starts.
void CefForm::OnUninstallSoft(WPARAM wparam, LPARAM) {
  if (!uninstall_list_) return;
  const int index = static_cast<int>(wparam);
  std::u16string identity;
  for (int i = 0; i < uninstall_list_->GetCount(); ++i)
    if (UninstallItem* row = RowAt(uninstall_list_, i); row && row->record_index() == index) identity = row->row_identity();
  if (identity.empty()) return;
  if (tip_uninstall_) tip_uninstall_->SetVisible(false);
  if (!CUninstallRavuZuz::GetInstance()->UninstallAt(index, identity))
    logkit::Warn("uninstall pane: row {} was not started", index);
  // Runs after a refused start too, so the rows show what the manager is really doing.
  ApplyUninstallBusyState();
}

// lparam holds the outcome. Any outcome but a failure rebuilds the rows and recounts from the
// manager's list, because records may have gone or changed.
void CefForm::OnUninstallResult(WPARAM, LPARAM lparam) {
  CUninstallRavuZuz* manager = CUninstallRavuZuz::GetInstance();
  if (lparam == kUninstallFailed) {
    ApplyUninstallBusyState();  // the rows as they were; nothing else changes
    return;
  }
  const UninstallSoftList records = manager->GetList();
  uninstall_total_size_ = 0;
  uninstall_large_count_ = uninstall_recent_count_ = uninstall_residue_count_ = 0;
  FillUninstallList();
  for (const auto& record : records) CountUninstallRecord(record);
  ShowUninstallCounts(static_cast<int>(records.size()));
  ShowResidueCount(manager->GetResidueCount());
  if (lparam == kResidueProgramInstalled) {
    nim_comp::Toast::ShowToast(kReinstalledNotice, kNoticeDurationMs, GetHWND());
    // Nothing was cleaned in this case, so the scan below is not requested.
    return;
  }
  // The update list and the page's program states follow the uninstall.
  CInstallRavuZuz::GetInstance()->RequestScan();
}

// Rebuilds the rows from the manager's current list, without touching the counters. The detail
// panel is hidden because the record it describes may no longer have a row, and the busy state is
// applied last because the new rows do not have it yet.
void CefForm::FillUninstallList() {
  if (!uninstall_list_) return;
  if (tip_uninstall_) tip_uninstall_->SetVisible(false);
  uninstall_list_->RemoveAll();
  const std::u16string search = edit_uninstall_search_ ? edit_uninstall_search_->GetText() : std::u16string();
  for (const auto& record : CUninstallRavuZuz::GetInstance()->GetList())
    if (FilterKeeps(record, uninstall_filter_, search)) AddUninstallRow(record);
  ApplyUninstallBusyState();
}

// Each edit filters the full list again, so shortening the search text brings rows back.
bool CefForm::OnUninstallSearchChanged(ui::EventArgs*) {
  FillUninstallList();
  return false;
}

// Clicking the active filter again returns early and leaves the rows in their present order. The
// member is set before the refill, which reads it.
void CefForm::SetUninstallFilter(int filter) {
  if (filter == uninstall_filter_) return;
  uninstall_filter_ = filter;
  FillUninstallList();
}

// Sorts the existing rows in place, without reading the manager's list again. Selections in other
// controls are ignored.
bool CefForm::OnSelect(ui::EventArgs* args) {
  if (!args || !args->pSender || args->pSender != combo_uninstall_sort_ || !uninstall_list_) return true;
  if (uninstall_list_->GetCount() == 0) return true;
  const int key = combo_uninstall_sort_->GetCurSel();
  uninstall_list_->SortItems(
      [key](ui::Control* a, ui::Control* b, void*) {
        auto* row_a = dynamic_cast<UninstallItem*>(a);
        auto* row_b = dynamic_cast<UninstallItem*>(b);
        // Items that are not uninstall rows compare as equal, so they are not passed to
        // CompareUninstallRows.
        return row_a && row_b ? CompareUninstallRows(*row_a, *row_b, key) : 0;
      },
      nullptr);
  return true;
}

void CefForm::ShowResidueCount(int count) {
  for (const char16_t* name : {u"lbl_residual_count", u"lbl_residual_count1"})
    ShowCountBadge(dynamic_cast<ui::Label*>(FindControl(name)), count);
  if (ui::Control* dot = FindControl(u"lbl_residual_dot")) dot->SetVisible(count > 0);
}

// The panel is hidden first and shown last. An index that is out of range thus leaves it hidden,
// and it is not seen half filled or at its old place.
void CefForm::ShowSoftTip(WPARAM wparam, LPARAM) {
  if (!tip_uninstall_) return;
  tip_uninstall_->SetVisible(false);
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(GetHWND(), &cursor);
  // The copy has to live until the end of the method, because record below refers into it.
  const UninstallSoftList records = CUninstallRavuZuz::GetInstance()->GetList();
  const int index = static_cast<int>(wparam);
  // The list may have become shorter since the row was built. The sign is tested first, as a
  // negative index would turn into a huge unsigned one.
  if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return;
  const UninstallSoftRecord& record = records[index];
  RECT rect = TipRect(cursor.x, cursor.y, Scaled(kTipWidth), Scaled(kTipHeight), Scaled(kTipThreshold));
  // The panel stays inside the pane's width (its place is in window coordinates).
  if (ui::Box* pane = tip_uninstall_->GetParent()) {
    const ui::UiRect area = pane->GetPos();
    const LONG width = rect.right - rect.left;
    // For a pane from 0 to 800 and a width of 330, a left edge of 600 is pulled back to 470, so
    // the right edge is 800. If the pane is only 300 wide, the inner max raises the upper bound
    // from -30 to 0; std::clamp requires it not to be below the lower one.
    rect.left = std::clamp<LONG>(rect.left, area.left, std::max<LONG>(area.left, area.right - width));
    rect.right = rect.left + width;
  }
  if (ui::Control* image = FindControl(u"tip_image")) image->SetBkImage(RowIconImage(record.icon));
  SetControlText(FindControl(u"tip_name"), record.display_name, true);
  SetControlText(FindControl(u"tip_version"), record.display_version.empty() ? u"暂无版本信息" : record.display_version);
  SetControlText(FindControl(u"tip_publisher"), record.publisher.empty() ? u"暂无发行信息" : record.publisher, true);
  ui::Control* dir = FindControl(u"tip_dir");
  ui::Control* open_dir = FindControl(u"tip_open_dir");
  ui::Control* system = FindControl(u"tip_system");
  const std::u16string folder = TipFolder(record);
  SetControlText(dir, folder.empty() ? u"暂无目录信息" : folder, !folder.empty());
  if (open_dir) {
    open_dir->SetVisible(!folder.empty());
    // The button carries the folder in its data id, where OnUninstallPaneClick reads it. The
    // registry button below does the same with the key path.
    open_dir->SetDataID(folder);
  }
  if (system) system->SetVisible(folder.find(u"C:\\") != std::u16string::npos);
  ui::Control* reg = FindControl(u"tip_reg");
  ui::Control* open_reg = FindControl(u"tip_open_reg");
  SetControlText(reg, record.key_path.empty() ? u"暂无注册信息" : record.key_path, !record.key_path.empty());
  if (open_reg) {
    open_reg->SetVisible(!record.key_path.empty());
    open_reg->SetDataID(record.key_path);
  }
  tip_uninstall_->SetFloatPos(ui::UiRect(rect.left, rect.top, rect.right, rect.bottom));
  tip_uninstall_->SetVisible(true);
}

// The path has to be an existing directory at the moment of the click. The shell's "open" on a
// file would start the file or its program instead of showing a folder.
void CefForm::OpenTipFolder(const std::u16string& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    logkit::Warn("uninstall pane: the folder \"{}\" is not there", os::Utf16ToUtf8(folder));
    return;
  }
  ShellExecuteW(nullptr, u"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Finds out under which path the key exists, stores that path as the registry editor's last key
// and starts the editor, which opens at it. If the key is in neither registry view, or the path
// cannot be stored, the editor is not started.
void CefForm::OpenTipRegistryKey(const std::u16string& key_path) {
  // The root is the one the row's key path names.
  static const struct {
    std::u16string_view name;
    HKEY key;
  } kRoots[] = {{u"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE}, {u"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER}};
  std::u16string shown;
  for (const auto& root : kRoots) {
    // The prefix must match exactly and be followed by something: a root name alone is skipped.
    if (key_path.size() <= root.name.size() || key_path.compare(0, root.name.size(), root.name) != 0) continue;
    const std::u16string rest = key_path.substr(root.name.size());
    HKEY key = nullptr;
    // The 64-bit view is tried first and the 32-bit view only if that fails. The handle just
    // proves that the key exists, so it is closed at once.
    if (RegOpenKeyExW(root.key, rest.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      shown = key_path;
    } else if (RegOpenKeyExW(root.key, rest.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      constexpr std::u16string_view kSoftware = u"SOFTWARE\\";
      // The size test also keeps rest[i] in range below. Lower-case letters are raised by
      // subtracting 32, so "software\" matches: s is 115 and becomes 83, S.
      bool under_software = rest.size() > kSoftware.size();  // key names ignore letter case
      for (std::size_t i = 0; under_software && i < kSoftware.size(); ++i)
        under_software = (rest[i] >= u'a' && rest[i] <= u'z' ? rest[i] - 32 : rest[i]) == kSoftware[i];
      // A key found only in the 32-bit view is shown by the editor under WOW6432Node: SOFTWARE\Foo
      // becomes SOFTWARE\WOW6432Node\Foo. Outside SOFTWARE the path stays as it is.
      shown = under_software ? std::u16string(root.name) + u"SOFTWARE\\WOW6432Node\\" + rest.substr(kSoftware.size())
                             : key_path;
    }
    break;
  }
  if (shown.empty()) {
    logkit::Warn("uninstall pane: the registry key \"{}\" is not there", os::Utf16ToUtf8(key_path));
    return;
  }
  HKEY applet = nullptr;
  // Created if absent, since a user who has not yet run the registry editor may lack this key.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit", 0, nullptr,
                      0, KEY_ALL_ACCESS, nullptr, &applet, nullptr) != ERROR_SUCCESS)
    return;
  // A REG_SZ value should be stored with its terminator, and the added character makes size()
  // count it: a path of 20 characters is written as 21 * 2 = 42 bytes.
  const std::u16string data = shown + u'\0';
  const LSTATUS written = RegSetValueExW(applet, u"LastKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                         static_cast<DWORD>(data.size() * sizeof(char16_t)));
  RegCloseKey(applet);
  if (written != ERROR_SUCCESS) return;
  ShellExecuteW(nullptr, u"open", u"regedit.exe", nullptr, nullptr, SW_SHOWDEFAULT);
}

// The pane is reset before the manager starts over, because the records found next are added to
// the rows and counters that are there.
void CefForm::RescanUninstallList() {
  InitUninstallPane();
  if (main_uninstall_) main_uninstall_->SetVisible(false);
  CUninstallRavuZuz::GetInstance()->Rescan();
}

// One handler serves all the pane's buttons and tells them apart by control name; an unknown name
// does nothing. The two open buttons act on the data id that ShowSoftTip stored, not on the
// current list.
bool CefForm::OnUninstallPaneClick(ui::EventArgs* args) {
  if (!args || !args->pSender) return true;
  const std::u16string name = args->pSender->GetName();
  for (const auto& option : kFilterOptions)
    if (name == option.name) {
      SetUninstallFilter(option.filter);
      return true;
    }
  if (name == u"btn_rescan") {
    RescanUninstallList();
  } else if (name == u"btn_tip_close") {
    if (tip_uninstall_) tip_uninstall_->SetVisible(false);
  } else if (name == u"tip_open_dir") {
    if (tip_uninstall_) tip_uninstall_->SetVisible(false);
    OpenTipFolder(args->pSender->GetDataID());
  } else if (name == u"tip_open_reg") {
    if (tip_uninstall_) tip_uninstall_->SetVisible(false);
    OpenTipRegistryKey(args->pSender->GetDataID());
  }
  return true;
}
