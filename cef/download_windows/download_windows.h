// How the main window opens the download windows: the add-download dialog
// for a link or torrent path (a later start's hand-over, or the start's own
// command line), and the download manager under the title bar's download
// button.
#pragma once

#include <string>

#include "platform/os/win_types.h"
#include "platform/ui/core/ui_types.h"

class CDownloadTaskForm;
class DownloadForm;

// The dialog over the main window (fake-modal: the main window is disabled
// until it closes) for a text that is, without its quotation marks, a
// download link or a torrent path. Null, and nothing opened, for an empty
// text, any other text, or while a dialog is open.
CDownloadTaskForm* OpenDownloadTaskDialog(HWND main_window, const std::u16string& text);

// The download manager hung at `anchor` (screen pixels): the open one is
// brought back and shown afresh, else one is made owned by the main window.
DownloadForm* ShowDownloadManagerAt(HWND main_window, const ui::CPoint& anchor);

// The live download manager, or null; the visible one, or null.
DownloadForm* FindDownloadManager();
DownloadForm* VisibleDownloadManager();
