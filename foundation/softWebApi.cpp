/*
 * Posts JSON to the catalogue's web services, to search for programs and to look up the installed
 * ones. GetSoftInfo splits the program list into batches, and SendSoftInfoBatch posts each one and
 * appends its matches to the caller's result text. That text is itself a JSON document, parsed and
 * serialized again for each answered batch, so matches add up from batch to batch. A failed batch
 * leaves it as it was, and the remaining batches are still sent.
 */
#include "foundation/softWebApi.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

#include "foundation/PvJsonEx.h"
#include "foundation/catalogueUrl.h"
#include "foundation/curlWarper.h"
#include "foundation/serverApi.h"
#include "foundation/urlEncode.h"
#include "platform/log/log.h"
#include "platform/os/text.h"

namespace {

// The service takes at most this many programs in one request.
constexpr unsigned kBatchSize = 31;

// The members copied from each match into the merged list; those in this table are stored as text,
// those in the next as integers.
constexpr const char16_t* kTextMembers[] = {
    u"version", u"name", u"displayName", u"logo", u"shortcomment", u"reg",
    u"displayVersion", u"installLocation", u"displayIcon", u"mainFilename",
};
constexpr const char16_t* kNumberMembers[] = {u"status", u"softid", u"versionid"};

std::string ServiceUrl(const char* path) { return os::Utf16ToUtf8(GetCatalogueBaseUrl()) + path; }

// A JSON number as a 32-bit integer (integers keep their low 32 bits); any
// other kind of value is 0.
int NumberOf(const PvJsonEx::Handle& value) {
  switch (value.GetType()) {
    case PvJsonEx::TypeLong:
    case PvJsonEx::TypeLongLong:
      // Going through the unsigned type keeps the low 32 bits: 4294967297 becomes 1 and 4294967295
      // becomes -1.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.GetInt64()));
    case PvJsonEx::TypeDouble: {
      double number = static_cast<const PvJsonEx::ValueDOUBLE*>(value.value())->number();
      // Converting a double outside the int range is undefined, hence the test. The cast drops the
      // fraction, so the open bounds still admit -2147483648.5, which becomes -2147483648.
      if (std::isfinite(number) && number > -2147483649.0 && number < 2147483648.0) return static_cast<int>(number);
      return 0;
    }
    default:
      return 0;
  }
}

std::u16string_view TextOf(const PvJsonEx::Handle& value) {
  // A null text becomes an empty view. The view owns nothing, so use it while the JSON value still
  // exists.
  const char16_t* text = value.GetString();
  return text ? std::u16string_view(text) : std::u16string_view();
}

// Resets the document so that programs of the previous batch are not sent again. The uuid goes
// into every batch, the version member only into the first.
void StartBatch(PvJsonEx::Document& batch, bool first) {
  batch.SetRoot(nullptr);
  batch[u"servid"].SetString(std::u16string_view(os::AnsiToUtf16(CServerApi::Get().uuid)));
  if (first) batch[u"version"].SetString(std::u16string_view(u"vantle"));
}

void WriteEntry(PvJsonEx::Handle entry, const InstalledSoftRecord& record) {
  entry[u"reg"].SetString(std::u16string_view(record.key_path));
  entry[u"displayName"].SetString(std::u16string_view(record.display_name));
  entry[u"displayVersion"].SetString(std::u16string_view(record.display_version));
  entry[u"installLocation"].SetString(std::u16string_view(record.install_location));
  entry[u"displayIcon"].SetString(std::u16string_view(record.display_icon));
}

}  // namespace

bool PostJsonUtf8(const std::string& url, std::u16string_view body, std::u16string& reply, bool plain_http_allowed) {
  CCurlWarper request;
  request.m_kind = kCurlPostToMemory;
  request.m_url = url;
  request.m_plainHttpAllowed = plain_http_allowed;
  request.m_body = os::Utf16ToUtf8(body);
  // The body is converted to UTF-8 above, and this header declares it as JSON.
  request.m_headers = curl_slist_append(request.m_headers, "Content-Type: application/json");
  int result = request.Perform();
  if (result != 0) {
    logkit::Warn("web API: POST to {} failed ({})", url, result);
    return false;
  }
  reply = os::Utf8ToUtf16(request.m_response);
  return true;
}

CSoftWebApi& CSoftWebApi::Instance() {
  static CSoftWebApi api;
  return api;
}

bool CSoftWebApi::PostJson(std::u16string_view url, std::u16string_view body, std::u16string& reply) {
  return PostJsonUtf8(os::Utf16ToUtf8(url), body, reply);
}

bool CSoftWebApi::SearchSoftItems(std::u16string_view keyword, std::u16string& reply) {
  // The keyword is URL-encoded as UTF-8, so a "&" or "#" typed by the user stays part of the
  // keyword.
  std::string url = fmt::format("{}?keyword={}&pageSize=6&pageNo=1", ServiceUrl("/vantleDown/GetSoftSearchItems.jhtml"),
                                UrlEncode(os::Utf16ToUtf8(keyword)));
  // The search terms are all in the URL; the body is just a serialized empty document.
  PvJsonEx::Document empty;
  return PostJsonUtf8(url, empty.Serialize(), reply);
}

// Returns 0 only for an empty list. Otherwise it returns 1 even if batches failed, so a caller
// that needs to know must pass `failed_batches`, which is reset before the early return.
int CSoftWebApi::GetSoftInfo(const InstalledSoftRecordList& programs, std::u16string& result, int* failed_batches) {
  if (failed_batches) *failed_batches = 0;
  if (programs.empty()) return 0;
  PvJsonEx::Document batch;
  StartBatch(batch, true);
  unsigned count = 0;
  int batch_number = 0;
  auto send = [&] {
    ++batch_number;
    if (SendSoftInfoBatch(batch.Serialize(), result)) return;
    if (failed_batches) ++*failed_batches;
    logkit::Warn("web API: software-information batch {} ({} programs) failed; they stay unmatched", batch_number,
                 count);
  };
  for (const InstalledSoftRecord& record : programs) {
    // Skipped before counting, so the indexes in "softList" stay without gaps.
    if (record.display_name == kOwnProductCaption) continue;
    WriteEntry(batch[u"softList"][count], record);
    // Seventy programs go out as 31, 31 and 8; the last 8 are sent after the loop. With exactly 62
    // the count ends at 0 and no empty batch follows.
    if (++count == kBatchSize) {
      send();
      StartBatch(batch, false);
      count = 0;
    }
  }
  if (count > 0) send();
  return 1;
}

// An answer without matches still counts as success; false means that the POST failed or the reply
// did not parse.
bool CSoftWebApi::SendSoftInfoBatch(std::u16string_view request, std::u16string& result) {
  std::u16string reply;
  if (!PostJson(os::Utf8ToUtf16(ServiceUrl("/vantleDown/GetSoftInfo.jhtml")), request, reply)) return false;
  PvJsonEx::Document answer;
  if (!answer.Parse(reply)) {
    logkit::Warn("web API: the software-information reply does not parse (error {})", answer.error().code);
    return false;
  }
  PvJsonEx::Document merged;
  if (!result.empty()) merged.Parse(result);  // a text that does not parse starts afresh
  PvJsonEx::Handle list = merged[u"softList"];
  // Numbering continues after the matches already merged: with 5 in the list, the next one gets
  // index 5.
  unsigned index = list.GetType() == PvJsonEx::TypeArray ? static_cast<unsigned>(list.Size()) : 0;
  PvJsonEx::Handle matches = answer[u"softList"];
  // An answer whose "softList" is not an array counts as having no matches.
  std::size_t match_count = matches.GetType() == PvJsonEx::TypeArray ? matches.Size() : 0;
  for (std::size_t i = 0; i < match_count; ++i) {
    PvJsonEx::Handle match = matches[static_cast<unsigned>(i)];
    PvJsonEx::Handle entry = merged[u"softList"][index++];
    // All members are written for each match: one without text becomes an empty string, one that
    // is not a number becomes 0.
    for (const char16_t* member : kTextMembers) entry[member].SetString(TextOf(match[member]));
    for (const char16_t* member : kNumberMembers) entry[member].SetInt(NumberOf(match[member]));
  }
  result = merged.Serialize();
  return true;
}
