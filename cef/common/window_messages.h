// The window messages the application's subsystems send one another: the
// main window receives most of them from workers and pop-ups. Ids are fixed
// (pages, sibling programs and earlier versions rely on none of them, but the
// pop-ups and workers of every subsystem must agree).
#pragma once

#include "foundation/handover.h"       // UM_HANDOVER_SHARED_MEMORY, UM_OPEN_PAGE
#include "foundation/workerMessages.h" // UM_NETWORK_QUALITY, UM_FEEDBACK_SENT
#include "platform/os/win_types.h"

// wParam: heap std::u16string* with a download progress JSON; the receiver frees it.
constexpr UINT UM_DOWNLOAD_PROGRESS = 1124;
// wParam: heap reply text of a search; the receiver frees it.
constexpr UINT UM_SEARCH_REPLY = 1125;
// Sent: wParam one uninstall row record, valid during the call.
constexpr UINT UM_UNINSTALL_ITEM_FOUND = 1126;
// wParam softid; lParam non-zero appends "?install&showpop=0".
constexpr UINT UM_OPEN_SOFT_PAGE = 1129;
// wParam softid.
constexpr UINT UM_DELETE_DOWNLOAD = 1132;
// wParam number of running tasks not in state 6.
constexpr UINT UM_DOWNLOAD_COUNT = 1133;
// wParam the text; lParam 1: the hot-word loader's placeholder word (kept
// alive by it), lParam 0: text for the search box, valid during the sent call.
constexpr UINT UM_SET_SEARCH_TEXT = 1135;
// Search the catalogue for the search box's text.
constexpr UINT UM_SEARCH_KEYWORD = 1136;
// Sent: wParam row index.
constexpr UINT UM_UNINSTALL_SOFT = 1137;
// Sent: wParam row index; lParam 1 success, 0 failure, 2 a residue row whose
// program is installed again (nothing cleaned, the row left the list).
constexpr UINT UM_UNINSTALL_RESULT = 1138;
// Sent: the uninstall list is complete.
constexpr UINT UM_UNINSTALL_LIST_READY = 1139;
// wParam row index: that search row shows its install button.
constexpr UINT UM_SEARCH_ITEM_CLICK = 1140;
constexpr UINT UM_SHOW_SETTINGS = 1141;
constexpr UINT UM_SHOW_ABOUT = 1142;
// Shows the search hint again.
constexpr UINT UM_RESET_SEARCH_BOX = 1144;
// wParam id; lParam the requester's tag (1 search drop-down, 2 hot software,
// 3 download managers, 0 carousel pictures and residue icons).
constexpr UINT UM_ICON_READY = 1145;
// wParam 1 or 2.
constexpr UINT UM_SWIPER_TURN = 1146;
// Sent: wParam row index.
constexpr UINT UM_SHOW_SOFT_TIP = 1147;
// Sent by the main window's search timer.
constexpr UINT UM_SHOW_SEARCH_LIST = 1148;
// Sent: wParam the question item.
constexpr UINT UM_QUESTION_EXPANDED = 1149;
// wParam: heap reply text; the receiver frees it.
constexpr UINT UM_QUESTION_CATEGORIES = 1150;
constexpr UINT UM_QUESTION_LIST = 1151;
// wParam softid.
constexpr UINT UM_RETRY_DOWNLOAD = 1153;
// wParam softid.
constexpr UINT UM_DOWNLOAD_FAILED = 1154;
constexpr UINT UM_OPEN_DOWNLOAD_FOLDER = 1155;
// wParam 1 exit, 0 tray (close prompt); the carousel's tick reuses the id.
constexpr UINT UM_CLOSE_CHOICE = 2025;
// lParam the mouse message.
constexpr UINT UM_TRAY_NOTIFY = 2026;

// Registered (RegisterWindowMessageW) and posted to all top-level windows
// when a scan of the installed programs has finished: wParam 0, lParam 1.
inline constexpr const char16_t* kSoftScanDoneMessageName =
    u"uninstall_{8E24BA06-BBE1-4777-A8D0-8D1CA1BB47CD}";
