// Does the server offer a newer version of the program? The question goes to
// the signed API on a worker thread; the answer comes back to the UI thread
// as a task, so the UI never waits for the server.
#pragma once

#include <functional>
#include <string>
#include <string_view>


// "/client/queryversion?softid=%d&version=%d&type=1".
std::string VersionQueryPath(int soft_id, int version);

// True when the reply is a JSON object with "status" exactly "SUCCESS", an
// integer "version" above `own_version` and a non-empty "files" array.
bool ReplyOffersNewerVersion(std::string_view reply, int own_version);

// Asks the server (flags 7) with the identity of CServerApi and reads the
// reply; blocks for the whole call. A failed call counts as up to date.
bool CheckNewVersion();

// Runs CheckNewVersion on a worker and gives its answer to `on_answer` on
// the UI thread.
void StartVersionCheck(std::function<void(bool newer)> on_answer);
