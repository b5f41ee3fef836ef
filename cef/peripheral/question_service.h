// The common questions of the feedback window: categories and the questions
// of one category, each fetched on a thread of its own that posts the reply
// to the window.
#pragma once

#include <string>
#include <vector>

#include "platform/os/win_types.h"

struct QuestionCategory {
  int id = 0;  // low 32 bits of the reply's integer
  std::u16string name;
};
struct QuestionEntry {
  std::u16string title;
  std::u16string content;
};

// Parsed from {"list": [...]}; entries of another shape read as empty texts
// and 0; a reply that is no such object gives no entries.
std::vector<QuestionCategory> ParseQuestionCategories(const std::u16string& reply);
std::vector<QuestionEntry> ParseQuestionList(const std::u16string& reply);

// What a fetch thread posts (wParam of UM_QUESTION_CATEGORIES and
// UM_QUESTION_LIST, on the heap; the window deletes it): the reply as read
// on the fetch thread, so the window never parses a reply itself (empty when
// the request failed), and for questions the page it was fetched for.
struct QuestionReply {
  int page = -1;
  std::vector<QuestionCategory> categories;  // UM_QUESTION_CATEGORIES
  std::vector<QuestionEntry> questions;      // UM_QUESTION_LIST
};

std::u16string QuestionCategoriesUrl();
std::u16string QuestionListUrl(int category_id);

// Start the fetches; the reply goes to `window` (or is dropped when the
// window is gone).
void QuestionCategoriesThread(HWND window);
void QuestionListThread(HWND window, int category_id, int page);
