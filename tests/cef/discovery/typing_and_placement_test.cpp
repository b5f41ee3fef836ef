// The search box's typing rule (with a clock the test sets) and the pop-up
// placement at an anchor.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cef/discovery/popup_placement.h"
#include "cef/discovery/search_typing_rule.h"

namespace {

using discovery::SearchTypingRule;
using Action = SearchTypingRule::Action;

// One row of the typing table. The two lists may differ in length: expected holds one action per
// typed change, so the opened case has four times but three actions.
struct TypingCase {
  const char* what;
  std::vector<std::int64_t> change_times;  // seconds; -1 stands for "the drop-down opened"
  std::vector<Action> expected;
};

TEST(SearchTypingRule, DebouncesBurstsAndOpensAtOnceAfterALongPause) {
  // A realistic epoch value matters here. A cleared rule reports a last change of 0, yet the first
  // change at this time must arm the timer, so 0 has to count as no earlier change and not as one
  // made 1.7 billion seconds ago.
  const std::int64_t t = 1'700'000'000;
  // Each typed change gives one action; a -1 entry clears the rule as the
  // drop-down's opening does and gives no action.
  const std::vector<TypingCase> cases = {
      {"a burst of letters arms the timer every time", {t, t, t + 1}, {Action::kArmTimer, Action::kArmTimer, Action::kArmTimer}},
      {"59 s after the last change still debounces", {t, t + 59}, {Action::kArmTimer, Action::kArmTimer}},
      {"60 s after the last change opens at once, and keeps doing so",
       {t, t + 60, t + 61, t + 62},
       {Action::kArmTimer, Action::kShowNow, Action::kShowNow, Action::kShowNow}},
      {"after the drop-down opened, a long pause debounces again",
       {t, -1, t + 600, t + 600},
       {Action::kArmTimer, Action::kArmTimer, Action::kArmTimer}},
      {"a clock set back debounces", {t, t - 3600}, {Action::kArmTimer, Action::kArmTimer}},
      {"times beyond 32 bits", {t + (std::int64_t{1} << 33), t + (std::int64_t{1} << 33) + 1},
       {Action::kArmTimer, Action::kArmTimer}},
  };
  for (const TypingCase& c : cases) {
    std::int64_t now = 0;
    // The rule gets a clock that reads now by reference, so now is declared first and outlives it.
    // Building a fresh rule per case keeps one row's last change out of the next.
    SearchTypingRule rule([&now] { return now; });
    std::vector<Action> actions;
    for (std::int64_t time : c.change_times) {
      if (time == -1) {
        rule.Clear();
        continue;
      }
      // The clock must be set before the call, because the rule takes the time of a change from it
      // and not from an argument.
      now = time;
      actions.push_back(rule.OnUserTyped());
    }
    EXPECT_EQ(actions, c.expected) << c.what;
  }
}

// At 100 the rule arms and stores 100. At 500 the gap is 400 seconds, so it shows at once and
// still holds 100. That is why every later change in a burst keeps showing at once until Clear
// puts the stored time back to 0.
TEST(SearchTypingRule, ArmingRecordsTheChangeAndShowingNowDoesNot) {
  std::int64_t now = 100;
  SearchTypingRule rule([&now] { return now; });
  rule.OnUserTyped();
  EXPECT_EQ(rule.LastChange(), 100);
  now = 500;
  EXPECT_EQ(rule.OnUserTyped(), Action::kShowNow);
  EXPECT_EQ(rule.LastChange(), 100);
  rule.Clear();
  EXPECT_EQ(rule.LastChange(), 0);
}

// One placement with its expected rectangle in left, top, right, bottom order. The flags are bits:
// 2 aligns left, 4 top, 8 right, 16 bottom and 32 keeps the pop-up inside the work area, so 36 is
// top plus keep-inside.
struct PlacementCase {
  const char* what;
  ui::CPoint anchor;
  int flags;
  ui::UiSize size;
  ui::UiRect shadow;
  ui::UiRect expected;
};

// Worked case for the right edge: an anchor at x 1500 with a width of 273 would end at 1773, which
// is 173 past the work area's 1600, so the left edge moves back to 1327. With the 13-pixel shadow
// the window starts at 300 - 13 = 287, which leaves the visible part at 300.
TEST(PopupPlacement, HangsAtTheAnchorAndStaysInsideTheWorkArea) {
  const ui::UiRect work(0, 0, 1600, 960);
  const ui::UiRect no_shadow;
  const ui::UiRect shadow(13, 13, 13, 13);
  const std::vector<PlacementCase> cases = {
      {"main window flags: one pixel below the anchor", {300, 40}, 36, {273, 275}, no_shadow, {300, 41, 573, 316}},
      {"near the right edge it moves left", {1500, 40}, 36, {273, 275}, no_shadow, {1327, 41, 1600, 316}},
      {"near the bottom it moves up", {300, 900}, 36, {273, 275}, no_shadow, {300, 685, 573, 960}},
      {"left of the work area it moves right", {-50, 40}, 36, {273, 275}, no_shadow, {0, 41, 273, 316}},
      {"without keep-inside it may leave the work area", {1500, 900}, 4, {273, 275}, no_shadow, {1500, 901, 1773, 1176}},
      {"align right: visible right edge one pixel left of the anchor", {800, 100}, 8, {200, 100}, no_shadow,
       {599, 100, 799, 200}},
      {"align left: one pixel right", {800, 100}, 2, {200, 100}, no_shadow, {801, 100, 1001, 200}},
      {"align bottom: visible bottom one pixel below the anchor", {800, 500}, 16, {200, 100}, no_shadow,
       {800, 401, 1000, 501}},
      {"bottom wins over top, right over left", {800, 500}, 2 | 4 | 8 | 16, {200, 100}, no_shadow,
       {599, 401, 799, 501}},
      {"shadow: the visible part hangs at the anchor, the left shadow outside it", {300, 40}, 36, {571, 316}, shadow,
       {287, 41, 858, 357}},
      {"shadow near the bottom: the visible part ends at the work area's bottom", {300, 900}, 36, {571, 316}, shadow,
       {287, 670, 858, 986}},
  };
  for (const PlacementCase& c : cases) {
    ui::UiRect placed = discovery::PlacePopup(c.anchor, c.flags, work, c.size, c.shadow);
    EXPECT_TRUE(placed == c.expected) << c.what << ": " << placed.left << "," << placed.top << "," << placed.right
                                      << "," << placed.bottom;
  }
}

}  // namespace
