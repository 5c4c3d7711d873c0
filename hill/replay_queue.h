#pragma once

// Replay pages are made on threads of their own, never on the threads that
// answer HTTP requests: a request for a page not yet kept queues a job (or
// joins the one for the same round) and waits a bounded time for it. The
// queue holds a bounded number of jobs, and each client address a bounded
// number at once; past either, the request is refused at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "failure.h"

struct ReplayLimits {
  std::size_t threads = 1;    // jobs made at once
  std::size_t queued = 16;    // jobs waiting or being made
  std::size_t perClient = 2;  // jobs of one client address
  std::chrono::milliseconds wait{10000};  // how long a request waits for its page
};

class ReplayQueue {
 public:
  // The page of round `round` of pair `pair`, or why it could not be made;
  // it is called on the queue's threads and should give up once `stop`
  // becomes true.
  using Maker = std::function<Result<std::string>(std::int64_t pair, std::int32_t round, const std::atomic<bool>& stop)>;

  ReplayQueue(ReplayLimits limits, Maker maker);
  ~ReplayQueue();
  ReplayQueue(const ReplayQueue&) = delete;
  ReplayQueue& operator=(const ReplayQueue&) = delete;

  enum class Answer {
    Made,           // the page, or the maker's failure
    QueueFull,      // too many jobs at once
    ClientBusy,     // too many jobs of this client
    StillMaking,    // not made within the wait (it goes on and is kept)
    Stopped,
  };
  struct Reply {
    Answer answer = Answer::Stopped;
    Result<std::string> page = Failure{{}};
  };

  Reply request(const std::string& client, std::int64_t pair, std::int32_t round);
  // Ends the job in progress and refuses every request from now on.
  void stop();

 private:
  struct Job {
    std::int64_t pair = 0;
    std::int32_t round = 0;
    std::vector<std::string> clients;  // one entry per request that counts for it
    bool done = false;
    Result<std::string> page = Failure{{}};
  };
  void run();

  ReplayLimits limits_;
  Maker maker_;
  std::mutex mutex_;
  std::condition_variable jobQueued_;
  std::condition_variable jobDone_;
  std::deque<std::shared_ptr<Job>> waiting_;
  std::map<std::pair<std::int64_t, std::int32_t>, std::shared_ptr<Job>> jobs_;  // waiting or being made
  std::map<std::string, std::size_t> perClient_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};
