// When the search drop-down opens while the user types: 300 ms after the last
// change of a burst, except that a change a minute or more after the last
// debounced one opens it at once. Opening the drop-down clears the time, so
// the debounce works again after a long pause.
#pragma once

#include <cstdint>
#include <functional>

namespace discovery {

class SearchTypingRule {
 public:
  static constexpr std::int64_t kImmediateAfterSeconds = 60;
  static constexpr unsigned kDebounceMs = 300;

  enum class Action { kShowNow, kArmTimer };

  // `now_seconds`: seconds since 1970 (injected by tests).
  explicit SearchTypingRule(std::function<std::int64_t()> now_seconds = nullptr);

  // A change the user typed into a non-empty box.
  Action OnUserTyped();
  // The drop-down was shown.
  void Clear() { last_change_ = 0; }
  std::int64_t LastChange() const { return last_change_; }

 private:
  std::function<std::int64_t()> now_;
  std::int64_t last_change_ = 0;
};

}  // namespace discovery
