/*
 * Queues connections as callables and serves each on a worker thread, and can also cut off one
 * peer's socket by its address. The queue, the idle count and the thread list are shared under
 * mutex_, which workers release while a connection runs. A worker loops until shutdown is flagged
 * and the queue is empty.
 */
#include "connection_pool.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>

void endAfterAnswer(const std::string& address, int port) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    int descriptor = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), descriptor).ec != std::errc()) {
      continue;
    }
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // Fails for descriptors that are not connected sockets, such as plain files or the directory
    // being walked, so they are passed over.
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
      continue;
    }
    char text[INET6_ADDRSTRLEN] = {};
    int peerPort = -1;
    if (peer.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
      ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      peerPort = ntohs(v4->sin_port);
    } else if (peer.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      peerPort = ntohs(v6->sin6_port);
    }
    if (peerPort == port && address == text) {
      ::shutdown(descriptor, SHUT_RD);
      return;
    }
  }
}

void ConnectionPool::enqueue(std::function<void()> connection) {
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(connection));
    // Compares with the whole queue, since idle threads may already be owed to earlier entries:
    // with 1 idle and 2 waiting, another thread starts. It counts as idle at once, before it runs.
    if (idle_ < waiting_.size() && threads_.size() < maxThreads_) {
      threads_.emplace_back([this] { run(); });
      ++idle_;
    }
  }
  available_.notify_one();
}

bool ConnectionPool::crowded() {
  const std::lock_guard lock(mutex_);
  const std::size_t serving = threads_.size() - idle_;
  // Multiplying avoids rounding: with a limit of 8, 6 serving gives 24 >= 24, crowded; 5 gives 20,
  // not.
  return !waiting_.empty() || serving * 4 >= maxThreads_ * 3;
}

void ConnectionPool::shutdown() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    // Joining happens on the local list without the lock, which workers need to finish. A repeated
    // call finds no threads left to join.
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
