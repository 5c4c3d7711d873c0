/*
 * Runs queued connections on threads started on demand, up to maxThreads_, and reused afterwards.
 * The queue and idle count are guarded by mutex_; connections run outside it.
 */
#include "connection_pool.h"

void ConnectionPool::enqueue(std::function<void()> connection) {
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(connection));
    // A thread counts as idle from its start, so two quick arrivals with none idle start two
    // threads.
    if (idle_ < waiting_.size() && threads_.size() < maxThreads_) {
      threads_.emplace_back([this] { run(); });
      ++idle_;
    }
  }
  available_.notify_one();
}

bool ConnectionPool::crowded() {
  const std::lock_guard lock(mutex_);
  // With maxThreads_ 8, six serving threads are crowded: 24 >= 24.
  const std::size_t serving = threads_.size() - idle_;
  // A connection that an idle thread is about to take does not wait.
  return waiting_.size() > idle_ || serving * 4 >= maxThreads_ * 3;
}

void ConnectionPool::shutdown() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    // Taken out to be joined unlocked, since threads need mutex_ to finish.
    threads.swap(threads_);
  }
  available_.notify_all();
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void ConnectionPool::run() {
  for (;;) {
    std::function<void()> connection;
    {
      std::unique_lock lock(mutex_);
      available_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
      // True only when ending: connections still waiting are served first.
      if (waiting_.empty()) {
        return;
      }
      connection = std::move(waiting_.front());
      waiting_.pop_front();
      --idle_;
    }
    connection();
    if (ended_) {
      ended_();
    }
    const std::lock_guard lock(mutex_);
    ++idle_;
  }
}
