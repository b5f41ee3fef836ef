#include "cef/discovery/search_list_form.h"

#include "cef/common/window_messages.h"
#include "cef/discovery/popup_placement.h"
#include "cef/discovery/search_reply.h"
#include "cef/discovery/search_task_mgr.h"
#include "cef/discovery/searchlist_item.h"
#include "cef/discovery/soft_json.h"
#include "cef/discovery/soft_lookups.h"
#include "foundation/PvJsonEx.h"
#include "foundation/serverApi.h"
#include "foundation/usageDetail.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/window/win_api.h"

namespace discovery {

namespace {

constexpr int kUsageEventType = 6;
constexpr int kSearchEventId = 47;
constexpr int kListWidth = 273;
constexpr int kRowHeight = 60;
constexpr int kHeaderHeight = 35;
// The layout's border: one pixel on each side, kept clear of the rows by the
// box's padding, so the window is that much higher than its content.
constexpr int kBorder = 1;
constexpr int kIconTag = 1;

}  // namespace

std::string SearchEventDetail(const std::u16string& keyword, int count) {
  return UsageDetail().Text("keyword", keyword).Number("count", count).Ansi();
}

SearchListForm::SearchListForm(HWND owner, const ui::CPoint& anchor, int flags, std::u16string keyword)
    : anchor_(anchor), flags_(flags), owner_window_(owner), keyword_(std::move(keyword)) {}

SearchListForm::~SearchListForm() {
  CSearchTaskMgr& worker = CSearchTaskMgr::GetInstance();
  worker.StopWorker();
  if (worker.NotifyWindow() == own_window_) worker.SetNotifyWindow(nullptr);
}

void SearchListForm::InitWindow() {
  own_window_ = GetHWND();
  CSearchTaskMgr& worker = CSearchTaskMgr::GetInstance();
  worker.StartWorker();
  worker.SetNotifyWindow(own_window_);
  worker.AddTask(keyword_.c_str());
  list_ = dynamic_cast<ui::ListBox*>(FindControl(u"list_search"));
  if (list_) list_->AttachSelect(ToWeakCallback([this](ui::EventArgs* args) { return OnListSelect(args); }));
}

void SearchListForm::Search(const std::u16string& keyword) {
  keyword_ = keyword;
  CSearchTaskMgr& worker = CSearchTaskMgr::GetInstance();
  worker.SetNotifyWindow(own_window_);
  worker.AddTask(keyword_.c_str());
}

void SearchListForm::Popup() { discovery::Popup(*this, anchor_, flags_, false); }

LRESULT SearchListForm::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case UM_SEARCH_REPLY:
      OnSearchReply(reinterpret_cast<SearchReply*>(wParam));
      return 1;
    case UM_SEARCH_ITEM_CLICK:
      ShowInstallButtonOf(static_cast<int>(wParam));
      return 1;
    default:
      break;
  }
  return ui::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void SearchListForm::ShowInstallButtonOf(int row) {
  if (!list_) return;
  for (int i = 0; i < list_->GetCount(); ++i) {
    auto* item = dynamic_cast<SearchlistItem*>(list_->GetItemAt(i));
    if (!item) continue;
    item->ShowInstallButton(i == row);
    item->SetHighlighted(i == row);
  }
}

void SearchListForm::OnSearchReply(SearchReply* posted) {
  matches_.clear();
  if (!posted) return;
  std::unique_ptr<SearchReply> reply(posted);  // the pop-up owns what the worker posted
  CServerApi::Get().ReportLog(kUsageEventType, kSearchEventId, SearchEventDetail(reply->keyword, reply->total), false);
  if (!reply->has_softwares) {
    PostMessageW(own_window_, WM_CLOSE, 0, 0);
    return;
  }
  for (const SoftItemRecord& match : reply->matches)
    if (match.softid != 0 && !match.logo_url.empty() && !SoftIconFileExists(match.softid))
      RequestSoftIcon(match.logo_url, match.softid, kIconTag, owner_window_);
  matches_ = std::move(reply->matches);
  FillList();
}

void SearchListForm::FillList() {
  if (!list_) return;
  list_->RemoveAll();
  if (matches_.empty()) {
    PostMessageW(own_window_, WM_CLOSE, 0, 0);
    return;
  }
  for (std::size_t i = 0; i < matches_.size(); ++i) {
    const SoftItemRecord& match = matches_[i];
    auto* row = new SearchlistItem(owner_window_, own_window_);
    list_->Add(row);
    row->InitItem(static_cast<int>(i), match.softid, SoftIconPath(match.softid), match.name);
  }
  Resize(kListWidth, static_cast<int>(matches_.size()) * kRowHeight + kHeaderHeight + 2 * kBorder);
}

bool SearchListForm::OnListSelect(ui::EventArgs* args) {
  auto* row = list_ ? dynamic_cast<SearchlistItem*>(list_->GetItemAt(static_cast<int>(args->wParam))) : nullptr;
  if (!row) return true;
  std::u16string name = row->Name();
  int softid = row->Softid();
  SendMessageW(owner_window_, UM_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&name), 0);
  PostMessageW(owner_window_, UM_OPEN_SOFT_PAGE, static_cast<WPARAM>(softid), 0);
  // The choice is made: the program's page comes up under a closed list.
  ShowWindow(false, false);
  return true;
}

}  // namespace discovery
