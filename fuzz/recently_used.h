#pragma once

// Values that cost more to make than an input takes to run (the engine
// targets' cores), kept for the next inputs that need one of the same key:
// the `capacity` used last, the one used longest ago giving way to a new one.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <class Key, class Value>
class RecentlyUsed {
 public:
  explicit RecentlyUsed(std::size_t capacity) : capacity_(capacity) {}

  // The value kept for `key`, or else the one that make() returns, kept
  // from now on. Either is then the one used last.
  template <class Make>
  Value& get(const Key& key, Make&& make) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (found != entries_.end()) {
      std::rotate(entries_.begin(), found, found + 1);
    } else {
      if (entries_.size() == capacity_) {
        entries_.pop_back();
      }
      entries_.emplace(entries_.begin(), key, make());
    }
    return entries_.front().second;
  }

 private:
  std::size_t capacity_;
  std::vector<std::pair<Key, Value>> entries_;  // the one used last first
};
