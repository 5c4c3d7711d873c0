#pragma once

// The hill's HTTP server: the pages and the JSON API on a pool of request
// threads, each with a database connection of its own, and one worker
// thread that evaluates the waiting submissions one at a time, in order.
// A submission that was waiting when the server stopped (or was killed) is
// evaluated when it starts again.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "failure.h"
#include "hill_config.h"
#include "hill_store.h"
#include "rate_limiter.h"
#include "warrior.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  HillLimits limits;
  unsigned threads = 1;  // threads that play the matches of an evaluation
  // Told about the worker's progress, one line at a time, from its thread.
  std::function<void(const std::string&)> log;
};

class HillServer {
 public:
  // Opens the hill's database; the server is not yet bound.
  static Result<std::unique_ptr<HillServer>> create(const std::string& database, ServerOptions options);
  ~HillServer();
  HillServer(const HillServer&) = delete;
  HillServer& operator=(const HillServer&) = delete;

  // Binds to the address of the options; the port bound (the one chosen,
  // for port 0), or why it could not be bound.
  Result<int> bind();
  // Starts the worker and serves until stop(); false when serving failed.
  bool serve();
  // Ends serve() from any thread, after the worker's evaluation in progress
  // is abandoned (its submission stays waiting).
  void stop();

 private:
  HillServer(std::string database, ServerOptions options, std::unique_ptr<HillStore> store, Rules94 rules);

  // A connection of the pool, returned to it on destruction.
  class Lease;
  Lease lease();

  void routes();
  void work();
  void submit(const httplib::Request& request, httplib::Response& response, bool api);

  std::string database_;
  ServerOptions options_;
  HillConfig config_;
  Rules94 rules_;
  std::unique_ptr<HillStore> workerStore_;
  std::unique_ptr<httplib::Server> http_;
  RateLimiter limiter_;

  std::mutex poolMutex_;
  std::vector<std::unique_ptr<HillStore>> pool_;

  std::mutex workMutex_;
  std::condition_variable workAvailable_;
  bool workPending_ = true;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};
