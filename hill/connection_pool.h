#pragma once

// The threads that serve the hill's HTTP connections, one connection a
// thread. Threads are started as connections come, up to a limit, so that
// clients that hold connections open (idle, or sending their requests
// slowly) do not keep others waiting while fewer than the limit are held;
// past it, connections wait in order for a thread.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ConnectionPool : public httplib::TaskQueue {
 public:
  explicit ConnectionPool(std::size_t maxThreads) : maxThreads_(maxThreads) {}
  ~ConnectionPool() override { shutdown(); }
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  void enqueue(std::function<void()> connection) override;
  // Serves the connections already queued, then ends every thread.
  void shutdown() override;

 private:
  void run();

  std::size_t maxThreads_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::function<void()>> waiting_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool ending_ = false;
};
