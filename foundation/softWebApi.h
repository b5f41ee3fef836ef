// The catalogue's JSON services: a JSON POST that several parts of the
// program share, the catalogue search, and the software-information request
// that matches the installed programs with the catalogue.
//
// Nothing here keeps state between calls: every operation may run on any
// thread, and each blocks its thread for its HTTP requests.
#pragma once

#include <string>
#include <string_view>

#include "foundation/installedSoftRecord.h"

// One POST of `body` (sent as UTF-8, "Content-Type: application/json") to a
// UTF-8 address. True when the request succeeded with HTTP 200; `reply` then
// holds the reply converted from UTF-8, else it is left as it was. The address
// must be https unless `plain_http_allowed` (the download engine's local RPC).
bool PostJsonUtf8(const std::string& url, std::u16string_view body, std::u16string& reply,
                  bool plain_http_allowed = false);

class CSoftWebApi {
 public:
  // The process-wide object (made on first use, thread-safe).
  static CSoftWebApi& Instance();

  CSoftWebApi(const CSoftWebApi&) = delete;
  CSoftWebApi& operator=(const CSoftWebApi&) = delete;

  bool PostJson(std::u16string_view url, std::u16string_view body, std::u16string& reply);

  // The first page of at most 6 catalogue matches of `keyword`; `reply` is the
  // service's JSON text ("keyword", "totalCount", "softwares"), unparsed.
  bool SearchSoftItems(std::u16string_view keyword, std::u16string& reply);

  // Sends the programs in batches of at most 31 (the program's own entry
  // never) and appends every batch's matches to the "softList" of `result`.
  // 0 for an empty list (nothing sent), else 1; a failed batch is logged and
  // its programs stay unmatched. `failed_batches`, when given, gets the
  // number of batches that failed (so a caller can tell a partial result).
  int GetSoftInfo(const InstalledSoftRecordList& programs, std::u16string& result, int* failed_batches = nullptr);

  // Posts one request text and appends the matches of its reply to `result`;
  // false, with `result` unchanged, when the request fails or the reply does
  // not parse.
  bool SendSoftInfoBatch(std::u16string_view request, std::u16string& result);

 private:
  CSoftWebApi() = default;
};

// The caption of the program itself, whose uninstall entry is not sent.
inline constexpr char16_t kOwnProductCaption[] = u"岚柏软件管家";
