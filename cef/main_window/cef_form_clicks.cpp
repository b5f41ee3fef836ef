// Clicks in the main window (one bubbled callback on the root box), the main
// menu, and the tray icon.
//
// Built so far: the tab options, the back button, the search button and the
// search hint. The other controls of
// the table only reset the search box for now.
#include "cef/main_window/cef_form.h"

#include <string>

#include "foundation/serverApi.h"
#include "foundation/string_utils.h"
#include "platform/ui/control/control.h"
#include "platform/ui/control/rich_edit.h"

namespace {

struct TabClick {
  const char16_t* name;
  int index;
  int event_id;
  const char* detail;
};

constexpr TabClick kTabClicks[] = {
    {u"opt_recommend", 0, 38, "点击推荐"},  {u"opt_game", 1, 39, "点击游戏"},
    {u"opt_office", 2, 40, "点击办公"},     {u"opt_all", 3, 41, "点击全部"},
    {u"opt_pdf_convert", 4, 42, "点击PDF转换"}, {u"opt_ppt", 5, 43, "点击PPT模版"},
    {u"opt_update", 6, 44, "点击软件升级"}, {u"opt_uninstall", 7, 45, "点击软件卸载"},
    {u"opt_clean", 8, 65, "点击C盘清理"},   {u"opt_necessary", 9, 66, "点击装机必备"},
};

}  // namespace

bool CefForm::OnClick(ui::EventArgs* args) {
  if (!args || !args->pSender) return true;
  const std::u16string name = args->pSender->GetName();
  if (name == u"btn_back") {
    OnBackClicked();
    return true;
  }
  if (name == u"btn_menu") return true;
  if (name == u"btn_search") {
    SearchCatalogue();
    return true;
  }
  if (name == u"edit_search_def") {
    // The hint gives way to the box, which gets the focus (and with an empty
    // box the hot-word pop-up).
    if (edit_search_) edit_search_->SetDataID(std::u16string());
    ShowSearchHint(false);
    return true;
  }
  for (const TabClick& click : kTabClicks) {
    if (name != click.name) continue;
    SelectTab(click.index);
    CServerApi::Get().ReportLog(6, click.event_id, Utf8ToAnsi(click.detail), false);
    break;
  }
  if (edit_search_) {
    edit_search_->SetDataID(u"clear");
    edit_search_->SetText(std::u16string());
  }
  ShowSearchHint(true);
  return true;
}

bool CefForm::ShowMainMenu(ui::EventArgs*) { return true; }

void CefForm::MinimizeToTray() {}

void CefForm::OnTrayNotify(LPARAM) {}
