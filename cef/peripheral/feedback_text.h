// The feedback form's rules: the problem tags, what a submission must hold,
// and the texts that are sent.
#pragma once

#include <string>
#include <vector>

// One problem tag of the form.
struct FeedbackTag {
  const char16_t* option;  // the option's name in the layout
  const char16_t* name;    // shown in the sent text as "[name]"
  int type_id;             // FeedbackTypeId
  bool asks_soft_name;     // shows the row "box_name"
};

const std::vector<FeedbackTag>& FeedbackTags();
// The tag of an option name, or null.
const FeedbackTag* FindFeedbackTag(const std::u16string& option);
// The description box's prompt for a tag (null: before any tag is chosen);
// the suggestion prompt ends with the customer-service number.
std::u16string FeedbackPrompt(const FeedbackTag* tag, const std::u16string& customer_number);

struct FeedbackInput {
  int type_id = 0;  // 0: no tag chosen
  std::u16string type_name;
  std::u16string soft_name;  // "edit_name"
  std::u16string content;    // "edit_content"
  std::u16string contact_kind;
  std::u16string contact;    // "edit_contact"
};

// The message that refuses a submission, or empty when it may be sent.
// Lengths count UTF-16 units.
std::u16string CheckFeedbackInput(const FeedbackInput& input);

// "[tag]" (+ "[软件名称：name]" for the download-and-install tag) + content.
std::u16string FeedbackContentText(const FeedbackInput& input);
// "[kind]" + contact.
std::u16string FeedbackContactText(const FeedbackInput& input);
// A text in the system code page cut to at most 1023 bytes at the last whole
// character that fits (the 1024-byte field keeps its terminating zero).
std::string FeedbackField(const std::u16string& text);

// Whether the signed request of this submission fits the API's path limit.
bool FeedbackRequestFits(int type_id, const std::string& content, const std::string& contact);
