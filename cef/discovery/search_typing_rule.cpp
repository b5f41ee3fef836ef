#include "cef/discovery/search_typing_rule.h"

#include <ctime>

namespace discovery {

SearchTypingRule::SearchTypingRule(std::function<std::int64_t()> now_seconds) : now_(std::move(now_seconds)) {
  if (!now_) now_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

SearchTypingRule::Action SearchTypingRule::OnUserTyped() {
  std::int64_t now = now_();
  if (last_change_ == 0) last_change_ = now;
  if (now - last_change_ >= kImmediateAfterSeconds) return Action::kShowNow;
  last_change_ = now;
  return Action::kArmTimer;
}

}  // namespace discovery
