// An ordered list of callbacks whose entries can remove themselves again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/base/callback.h"

namespace nbase {

using UnregisterCallback = StdClosure;

template <class T>
class UnregistedCallbackList {
 public:
  UnregistedCallbackList() : state_(std::make_shared<State>()) {}
  UnregistedCallbackList(const UnregistedCallbackList&) = delete;
  UnregistedCallbackList& operator=(const UnregistedCallbackList&) = delete;

  // The returned closure removes the entry; it is harmless after the list is gone.
  UnregisterCallback AddCallback(const T& callback) {
    uint64_t key = state_->next++;
    state_->entries.emplace(key, callback);
    std::weak_ptr<State> weak = state_;
    return [weak, key]() {
      if (auto state = weak.lock()) state->entries.erase(key);
    };
  }

  // Entries added during the walk wait for the next walk; entries removed
  // during it are skipped.
  void ForEach(const std::function<void(const T&)>& visit) const {
    std::vector<uint64_t> keys;
    keys.reserve(state_->entries.size());
    for (const auto& entry : state_->entries) keys.push_back(entry.first);
    auto keep = state_;
    for (uint64_t key : keys) {
      auto it = keep->entries.find(key);
      if (it == keep->entries.end()) continue;
      T copy = it->second;
      visit(copy);
    }
  }

  void Clear() { state_->entries.clear(); }
  bool IsEmpty() const { return state_->entries.empty(); }

 private:
  struct State {
    uint64_t next = 0;
    std::map<uint64_t, T> entries;
  };
  std::shared_ptr<State> state_;
};

}  // namespace nbase
