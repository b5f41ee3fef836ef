#include "cef/peripheral/feedback_text.h"

#include "foundation/serverApi.h"
#include "foundation/signedQuery.h"
#include "platform/os/text.h"

namespace {

constexpr int kDownloadInstallTypeId = 2;
constexpr std::size_t kFeedbackFieldBytes = 1024;

}  // namespace

const std::vector<FeedbackTag>& FeedbackTags() {
  static const std::vector<FeedbackTag> tags = {
      {u"opt_notfind", u"缺少软件", 1, false},     {u"opt_notinstall", u"软件下载安装", 2, true},
      {u"opt_update", u"软件升级", 6, false},      {u"opt_uninstall", u"软件卸载", 7, false},
      {u"opt_recommend", u"产品建议", 3, false},   {u"opt_other", u"其它问题", 4, false},
  };
  return tags;
}

const FeedbackTag* FindFeedbackTag(const std::u16string& option) {
  for (const FeedbackTag& tag : FeedbackTags())
    if (option == tag.option) return &tag;
  return nullptr;
}

std::u16string FeedbackPrompt(const FeedbackTag* tag, const std::u16string& customer_number) {
  if (!tag) return u"您好，请描述您要反馈的问题，强烈建议您选择上面的\"问题标签\",以便问题得到更及时的处理";
  switch (tag->type_id) {
    case 1:
      return u"您好，请输入找不到软件的完整名称，我们将尽快补充";
    case 2:
      return u"您好，请输入问题软件的名称及遇到的问题(如无法下载有何提示，安装不了卡在哪一步等)"
             u"并在下方留下联系方式我们将有专人为您处理";
    case 6:
    case 7:
      return u"您好，如您遇到软件升级或卸载问题，请您提供需要升级或卸载的软件名称及问题详细描述，"
             u"以便我们定位和解决问题";
    case 3:
      return u"您好，感谢您对岚柏软件管家提出宝贵建议，我们将认真考虑您的建议。如需直接沟通，也可添加我们的客户QQ：" +
             customer_number;
    default:
      return u"你好，请描述您要反馈的问题，软件问题请务必填写\"软件名称+遇到的问题\"";
  }
}

std::u16string CheckFeedbackInput(const FeedbackInput& input) {
  auto within = [](const std::u16string& text, size_t most) { return !text.empty() && text.size() <= most; };
  if (input.type_id == 0) return u"请选择问题标签";
  if (input.type_id == kDownloadInstallTypeId && !within(input.soft_name, 100)) return u"软件名称为空或超过100字数";
  if (!within(input.content, 500)) return u"内容为空或超过500字数";
  if (!within(input.contact, 100)) return u"联系方式为空或超过100字数";
  return std::u16string();
}

std::u16string FeedbackContentText(const FeedbackInput& input) {
  std::u16string text = u"[" + input.type_name + u"]";
  if (input.type_id == kDownloadInstallTypeId) text += u"[软件名称：" + input.soft_name + u"]";
  return text + input.content;
}

std::u16string FeedbackContactText(const FeedbackInput& input) {
  return u"[" + input.contact_kind + u"]" + input.contact;
}

std::string FeedbackField(const std::u16string& text) {
  return os::Utf16ToAnsiBounded(text, kFeedbackFieldBytes - 1);
}

bool FeedbackRequestFits(int type_id, const std::string& content, const std::string& contact) {
  return FeedbackPath(CServerApi::Get(), FeedbackSubmission{type_id, content, contact}).size() <= kSignedPathMax;
}
