// The search drop-down: a borderless pop-up under the main window's search
// box with up to six catalogue matches (icon, name, install button). The
// search runs on CSearchTaskMgr; the pop-up answers the main window with
// UM_SET_SEARCH_TEXT and UM_OPEN_SOFT_PAGE.
#pragma once

#include <string>

#include "cef/discovery/search_reply.h"
#include "cef/downloads/soft_item_record.h"
#include "platform/ui/control/list.h"
#include "platform/ui/window/window_impl_base.h"

namespace discovery {

inline constexpr char16_t kSearchListClass[] = u"SearchList";

class SearchListForm : public ui::WindowImplBase {
 public:
  SearchListForm(HWND owner, const ui::CPoint& anchor, int flags, std::u16string keyword);
  ~SearchListForm() override;

  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"searchlist.xml"; }
  std::u16string GetWindowClassName() const override { return kSearchListClass; }
  std::u16string GetWindowId() const override { return kSearchListClass; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  // Shows the window at its anchor (the main window's pop-up placement).
  void Popup();
  void SetAnchor(const ui::CPoint& anchor) { anchor_ = anchor; }
  // A new keyword for the open drop-down: queued on the search worker, whose
  // replies then come to this window.
  void Search(const std::u16string& keyword);

  // Takes the heap reply the search worker read (frees it) and shows its
  // matches; a reply without "softwares" closes the drop-down.
  void OnSearchReply(SearchReply* reply);
  const SoftItemRecordList& Matches() const { return matches_; }
  const std::u16string& Keyword() const { return keyword_; }

 private:
  void FillList();
  bool OnListSelect(ui::EventArgs* args);
  void ShowInstallButtonOf(int row);

  ui::CPoint anchor_;
  int flags_;
  HWND owner_window_;
  HWND own_window_ = nullptr;
  ui::ListBox* list_ = nullptr;
  std::u16string keyword_;
  SoftItemRecordList matches_;
};

// The usage-event detail of a search reply: {"keyword":"…","count":N} in the
// system code page, the keyword escaped as a JSON string.
std::string SearchEventDetail(const std::u16string& keyword, int count);

}  // namespace discovery
