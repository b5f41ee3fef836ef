#include "cef/peripheral/question_service.h"

#include <json/json.h>

#include <functional>

#include "cef/common/window_messages.h"
#include "foundation/catalogueUrl.h"
#include "foundation/detachedWorker.h"
#include "foundation/jsoncppRead.h"
#include "foundation/softWebApi.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

namespace {

bool ReadList(const std::u16string& reply, Json::Value& list) {
  Json::Value root;
  if (!ReadJsoncpp(os::Utf16ToUtf8(reply), root) || !root.isObject()) return false;
  list = root["list"];
  return list.isArray();
}

std::u16string Text(const Json::Value& entry, const char* key) { return os::Utf8ToUtf16(JsoncppString(entry, key)); }

int LowBits(const Json::Value& value) {
  if (value.isInt64()) return static_cast<int>(static_cast<std::uint32_t>(value.asInt64()));
  if (value.isUInt64()) return static_cast<int>(static_cast<std::uint32_t>(value.asUInt64()));
  return 0;
}

// Fetches `url` and reads the reply into what is posted, on the fetch thread.
void Fetch(HWND window, UINT message, std::u16string url, int page,
           std::function<void(const std::u16string& text, QuestionReply& reply)> read) {
  StartDetachedWorker([window, message, url = std::move(url), page, read = std::move(read)] {
    auto* reply = new QuestionReply{page, {}, {}};
    std::u16string text;
    if (CSoftWebApi::Instance().PostJson(url, u"", text))
      read(text, *reply);
    else
      logkit::Warn("questions: {} failed", os::Utf16ToUtf8(url));
    if (!PostMessageW(window, message, reinterpret_cast<WPARAM>(reply), 0)) delete reply;
  });
}

}  // namespace

std::vector<QuestionCategory> ParseQuestionCategories(const std::u16string& reply) {
  std::vector<QuestionCategory> categories;
  Json::Value list;
  if (!ReadList(reply, list)) return categories;
  for (const Json::Value& entry : list)
    categories.push_back({entry.isObject() ? LowBits(entry["id"]) : 0, Text(entry, "name")});
  return categories;
}

std::vector<QuestionEntry> ParseQuestionList(const std::u16string& reply) {
  std::vector<QuestionEntry> entries;
  Json::Value list;
  if (!ReadList(reply, list)) return entries;
  for (const Json::Value& entry : list) entries.push_back({Text(entry, "title"), Text(entry, "content")});
  return entries;
}

std::u16string QuestionCategoriesUrl() { return GetCatalogueBaseUrl() + u"/harnwick/QuestionCatList.jhtml?siteId=592398"; }

std::u16string QuestionListUrl(int category_id) {
  return GetCatalogueBaseUrl() + u"/harnwick/getQuestionWithCat.jhtml?catId=" +
         os::Utf8ToUtf16(std::to_string(category_id));
}

void QuestionCategoriesThread(HWND window) {
  Fetch(window, UM_QUESTION_CATEGORIES, QuestionCategoriesUrl(), -1,
        [](const std::u16string& text, QuestionReply& reply) { reply.categories = ParseQuestionCategories(text); });
}

void QuestionListThread(HWND window, int category_id, int page) {
  Fetch(window, UM_QUESTION_LIST, QuestionListUrl(category_id), page,
        [](const std::u16string& text, QuestionReply& reply) { reply.questions = ParseQuestionList(text); });
}
