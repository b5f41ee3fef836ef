// What a start asks for: its request text (the command line, or the message
// that came on standard input) read as a download, an engine completion
// notice or a page request.
#pragma once

#include <string>
#include <string_view>

enum class RequestKind { kDownload, kEngineNotice, kPage };

// A download link or a ".torrent" path.
bool IsDownloadRequest(std::u16string_view text);
// The download engine announces a finished download with its 16-digit
// hexadecimal task id, the number of files (any decimal count) and the first
// file's path ("<gid> <count> <path>").
bool IsEngineNotice(std::u16string_view text);
// A notice first: the path in it may be a ".torrent" file the engine
// fetched, which is no torrent the user asks to add.
RequestKind ClassifyRequest(std::u16string_view text);

// A download request as it is handed on: without its last two characters
// when it holds "thunder:" (the link's trailing padding), and without any
// quotation mark. Other texts are returned unchanged.
std::u16string TrimDownloadRequest(std::u16string_view text);

// The main window's start text of a first instance: a download trimmed as
// above, a page request unchanged, and nothing for an engine notice (its
// task belonged to an earlier run, whose tasks this run does not know).
std::u16string FirstInstanceText(std::u16string_view text);

struct PageRequest {
  int page_code = 0;  // OpenPageCode
  long long soft_id = 0;
};
// "-page": "uninstall" 1, "update" 2, "lbrclean_desk" 3, "popad" 4, else 0;
// "-download": a decimal soft id, else 0.
PageRequest ParsePageRequest(std::u16string_view text);

// Whether a switch that skips the pipe and the elevation is anywhere in it.
bool SkipsPipeAndElevation(std::u16string_view command_line);
