#pragma once

// How many requests each client may make in a sliding minute. Safe to call
// from several threads.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimiter(std::uint32_t perMinute) : perMinute_(perMinute) {}

  // Counts a request of `client` at `now`; false when the client already
  // made perMinute requests in the minute before it (the request is then
  // not counted, and `retryAfter`, if given, is set to the time until the
  // client may make one again).
  bool allow(const std::string& client, Clock::time_point now = Clock::now(), Clock::duration* retryAfter = nullptr);

 private:
  std::uint32_t perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> recent_;
};
