#include "rate_limiter.h"

bool RateLimiter::allow(const std::string& client, Clock::time_point now, Clock::duration* retryAfter) {
  const std::lock_guard lock(mutex_);
  // Forget the clients that made no request in the last minute, now and
  // then, so that the table does not grow with every address ever seen.
  if (recent_.size() > 4096) {
    std::erase_if(recent_, [&](const auto& entry) {
      return entry.second.empty() || now - entry.second.back() >= std::chrono::minutes(1);
    });
  }
  std::deque<Clock::time_point>& times = recent_[client];
  while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) {
    times.pop_front();
  }
  if (times.size() >= perMinute_) {
    if (times.empty()) {
      recent_.erase(client);
    } else if (retryAfter != nullptr) {
      *retryAfter = times[times.size() - perMinute_] + std::chrono::minutes(1) - now;
    }
    return false;
  }
  times.push_back(now);
  return true;
}
