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
#include <string>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class ConnectionPool : public httplib::TaskQueue {
 public:
  // `ended` (if set) is called on a connection's thread once it is closed.
  ConnectionPool(std::size_t maxThreads, std::function<void()> ended)
      : maxThreads_(maxThreads), ended_(std::move(ended)) {}
  ~ConnectionPool() override { shutdown(); }
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  void enqueue(std::function<void()> connection) override;
  // Whether three quarters of the threads or more serve connections, or
  // connections wait with no idle thread to take them.
  bool crowded();
  // Serves the connections already queued, then ends every thread.
  void shutdown() override;

 private:
  void run();

  std::size_t maxThreads_;
  std::function<void()> ended_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::function<void()>> waiting_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool ending_ = false;
};
