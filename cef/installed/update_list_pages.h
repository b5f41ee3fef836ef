// What the main window's update badge and the catalogue pages get from the
// installed-software state: the stored update list "updatelist.dat", the
// texts of the page natives, and the page's ignore-list requests.
#pragma once

#include <string>

// P + "data\ravuzuz\updatelist.dat".
std::u16string UpdateListPath();

// After a scan (on MiscThread): loads the exemption list when it is not yet
// loaded, recounts the updates under the scanner's lock and stores the list:
// written when there are updates, an existing file emptied when there are
// none. Returns the count, or -1 (nothing stored) while this run has no
// good scan, so the last run's list stays for the next start.
int RebuildStoredUpdateList();

// The number of updates in the current result (0 without one); the list
// itself is not stored.
int CountCurrentUpdates();

// "GetSoftList": the current scan result, else the stored update list.
std::u16string SoftListForPage();
// "getupdatelist": the update list of the current result, else the stored one.
std::u16string UpdateListForPage();
// "GetAutoUpdateList": P\data\ravuzuz\usercheckupdatelist.dat as compact
// JSON; empty when it is missing or does not load.
std::u16string AutoUpdateListForPage();

// "SetIgnoreSoft"'s request {"softList":[{"softid":"…","version":"…","allver":N}]}
// (the first element; a softid that is no string is empty). False for an
// empty or unreadable request and whatever the ignore list refuses.
bool IgnoreUpdateFromPage(const std::u16string& params);
// "DeleteIgnoreSoft"'s request: the first element's softid leaves the list.
void RestoreUpdateFromPage(const std::u16string& params);
