#include "cef/downloads/download_messages.h"

#include <fmt/format.h>

#include "cef/common/window_messages.h"
#include "cef/downloads/download_task_json.h"
#include "foundation/PvJsonEx.h"
#include "foundation/usageDetail.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

std::u16string SpeedText(std::uint32_t v) {
  if (v <= 1024) return os::Utf8ToUtf16(fmt::format("{}KB/s", v));
  return os::Utf8ToUtf16(fmt::format("{:.1f}MB/S", static_cast<double>(v) / 1024.0));
}

std::u16string BuildProgressJson(int softid, int state, int progress, std::u16string_view speed,
                                 std::u16string_view file_path) {
  PvJsonEx::Document document;
  document[u"softid"].SetInt(softid);
  document[u"filePath"].SetString(file_path);
  document[u"progress"].SetInt(progress);
  document[u"speed"].SetString(speed);
  document[u"state"].SetInt(state);
  return document.Serialize();
}

bool PostProgressJson(HWND window, std::u16string json, std::uint64_t task_serial) {
  if (!window) return false;
  auto* text = new std::u16string(std::move(json));
  if (PostMessageW(window, UM_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(text), static_cast<LPARAM>(task_serial)))
    return true;
  delete text;
  return false;
}

std::string BuildDownloadReport(std::u16string_view task_json, int down_status, int install_status,
                                std::u16string_view msg) {
  PvJsonEx::Document document;
  if (task_json.empty() || !document.Parse(task_json)) return {};
  PvJsonEx::Handle source = FindMember(document, u"nSource");
  int source_number = source.GetType() == PvJsonEx::TypeNone ? 1 : JsonInt32(source);
  return DownloadReportDetail(JsonText(FindMember(document, u"softname")), JsonInt32(FindMember(document, u"softid")),
                              source_number, down_status, install_status, msg);
}
