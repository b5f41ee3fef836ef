// The title bar's search box: its events and typing timer, Enter and the
// catalogue's search page, the hint, the search drop-down and the hot-word
// pop-up, and the loading overlay shown while a catalogue page loads.
//
// Not built yet: every method below does nothing.
#include "cef/main_window/cef_form.h"

void CefForm::StartHotWords(HWND) {}

bool CefForm::OnSearchBoxEvent(ui::EventArgs*) { return true; }

void CefForm::ShowSearchHint(bool) {}

void CefForm::OnSetSearchText(WPARAM, LPARAM) {}

void CefForm::SearchCatalogue() {}

void CefForm::OnShowSearchListMessage() {}

void CefForm::ShowSearchList(const std::u16string&) {}

void CefForm::OnResetSearchBox() {}

void CefForm::PutIconIntoSearchRows(int) {}

void CefForm::HideSearchPopups() {}

void CefForm::HideSearchPopupsOnKillFocus() {}

void CefForm::ShowLoadingOverlay() {}

void CefForm::HideLoadingOverlay() {}
