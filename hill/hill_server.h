#pragma once

// The hill's HTTP server: the pages and the JSON API on a pool of request
// threads, each with a database connection of its own, and one worker
// thread that evaluates the waiting submissions one at a time, in order.
// A submission that was waiting when the server stopped (or was killed) is
// evaluated when it starts again.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "failure.h"
#include "hill_config.h"
#include "hill_store.h"
#include "rate_limiter.h"
#include "replay_queue.h"
#include "warrior.h"

class ConnectionPool;

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

// What one client can hold of the server, and for how long.
struct ConnectionLimits {
  std::size_t connections = 256;  // connections served at once (a thread each); more wait
  std::size_t perAddress = 16;    // connections of one client address that have sent a request
  int readSeconds = 3;    // the longest wait for the next bytes of a request
  int writeSeconds = 5;   // the longest wait to send the next bytes of an answer
  int keepAliveSeconds = 3;  // an idle connection is closed after this
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  HillLimits limits;
  ConnectionLimits connections;
  ReplayLimits replays;
  std::uint64_t replayCacheBytes = kDefaultReplayCacheBytes;  // replay pages kept at most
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
  // Ends serve() from any thread: the worker's evaluation in progress is
  // abandoned between two rounds (its submission stays waiting), and so is
  // a replay being made.
  void stop();

 private:
  HillServer(std::string database, ServerOptions options, std::unique_ptr<HillStore> store, PlaySettings rules);

  // A connection of the pool, returned to it on destruction.
  class Lease {
   public:
    Lease(HillServer& server, std::unique_ptr<HillStore> store) : server_(server), store_(std::move(store)) {}
    Lease(Lease&&) = default;
    ~Lease() {
      if (store_) {
        const std::lock_guard lock(server_.poolMutex_);
        server_.pool_.push_back(std::move(store_));
      }
    }
    HillStore* operator->() { return store_.get(); }
    HillStore& operator*() { return *store_; }

   private:
    HillServer& server_;
    std::unique_ptr<HillStore> store_;
  };
  Lease lease();

  Result<int> bindPort();
  // On a connection's thread, once the connection is closed.
  void connectionEnded();
  void work();

  // The library's settings: its threads, limits, timeouts and the handlers
  // that every request passes.
  void configureHttp();
  // Each path with its handler.
  void routes();
  // Answers a request that is refused before its route is looked at (and
  // says so): one whose framing is unsafe, of a method the hill does not
  // take, with a body over the limit, or from an address with too many
  // connections.
  bool screen(const httplib::Request& request, httplib::Response& response);
  // A refusal as the page or the JSON of an error.
  void refuse(const httplib::Request& request, httplib::Response& response, int status, const std::string& message,
              const std::vector<std::string>& lines = {}) const;
  // Sets `page` to the page of `pages` that the request asks for and says
  // whether there is one; if not, it has answered: a redirect to the first
  // page, or a refusal that says `missing`.
  bool pageFound(const httplib::Request& request, httplib::Response& response, std::size_t pages, std::size_t& page,
                 const std::string& missing) const;

  // The handlers, one a route.
  void showStandings(const httplib::Request& request, httplib::Response& response);
  void standingsData(const httplib::Request& request, httplib::Response& response);
  void showWarrior(const httplib::Request& request, httplib::Response& response);
  void warriorSource(const httplib::Request& request, httplib::Response& response);
  void showPair(const httplib::Request& request, httplib::Response& response);
  void showHistory(const httplib::Request& request, httplib::Response& response);
  void showRound(const httplib::Request& request, httplib::Response& response);
  void showSubmission(const httplib::Request& request, httplib::Response& response);
  void showForm(const httplib::Request& request, httplib::Response& response);
  void submit(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader);
  // Round `round` of pair `pair`, from the cache or made and kept; on the
  // replay queue's threads.
  Result<std::string> makeReplay(std::int64_t pair, std::int32_t round, const std::atomic<bool>& stop);

  std::string database_;
  ServerOptions options_;
  HillConfig config_;
  PlaySettings rules_;
  std::unique_ptr<HillStore> workerStore_;
  std::unique_ptr<httplib::Server> http_;
  std::atomic<ConnectionPool*> connections_{nullptr};  // the library's, while it serves
  int listener_ = -1;  // the listening socket, once bound
  RateLimiter limiter_;
  std::unique_ptr<ReplayQueue> replays_;

  std::mutex poolMutex_;
  std::vector<std::unique_ptr<HillStore>> pool_;

  std::mutex workMutex_;
  std::condition_variable workAvailable_;
  bool workPending_ = true;
  std::atomic<bool> stopping_{false};
  std::atomic<std::int64_t> evaluating_{0};  // the submission being evaluated, or 0

  // Connections that have sent a request, by client address.
  std::mutex addressMutex_;
  std::map<std::string, std::size_t> connectionsByAddress_;
  std::thread worker_;
};
