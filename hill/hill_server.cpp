#include "hill_server.h"

#include <httplib.h>

#include <chrono>

#include <sys/socket.h>

#include "connection_pool.h"
#include "hill_evaluation.h"
#include "hill_html.h"
#include "hill_json.h"
#include "hill_replay.h"
#include "hill_request.h"
#include "hill_submission.h"
#include "http_connection.h"

namespace {

constexpr const char* kAllowed = "GET, HEAD, POST";

// What a status means, in plain words, for the answers that the library
// makes itself.
const char* plainReason(int status) {
  switch (status) {
    case 400:
      return "the request could not be understood";
    case 404:
      return "there is no such page on this hill";
    case 405:
      return "that cannot be done to this page";
    case 408:
      return "the request took too long to arrive";
    case 429:
      return "too many requests from this address; try again later";
    case 503:
      return "the hill is busy; try again later";
    default:
      // Codes without a text of their own are told apart by class: from 500 up the hill failed,
      // below that the request was at fault.
      return status >= 500 ? "the hill failed to answer this request" : "the request was refused";
  }
}

// The connection that this thread serves: each is served on one thread
// from its first request to its end.
struct ConnectionState {
  std::optional<std::string> address;  // once it has sent a request
  bool overLimit = false;
};
// Set by the pre-routing handler and cleared by connectionEnded, so that the next connection on
// the same thread starts without an address.
thread_local ConnectionState tConnection;

}  // namespace

Result<std::unique_ptr<HillServer>> HillServer::create(const std::string& database, ServerOptions options) {
  Result<std::unique_ptr<HillStore>> store = HillStore::open(database);
  if (!store.ok()) {
    return store.failure();
  }
  Result<PlaySettings> rules = hillRules(store.value()->config().hill);
  if (!rules.ok()) {
    return Failure{{database + ": error: the hill's settings '" + store.value()->config().hill + "' are unknown"}};
  }
  rules.value().hillArithmetic = store.value()->config().hillArithmetic;
  return std::unique_ptr<HillServer>(
      new HillServer(database, std::move(options), std::move(store.value()), std::move(rules.value())));
}

HillServer::HillServer(std::string database, ServerOptions options, std::unique_ptr<HillStore> store, PlaySettings rules)
    : database_(std::move(database)),
      options_(std::move(options)),
      config_(store->config()),
      rules_(std::move(rules)),
      workerStore_(std::move(store)),
      http_(std::make_unique<HillHttpServer>()),
      limiter_(options_.limits.perMinute) {
  config_.limits = options_.limits;
  replays_ = std::make_unique<ReplayQueue>(
      options_.replays, [this](std::int64_t pair, std::int32_t round, const std::atomic<bool>& stop) {
        return makeReplay(pair, round, stop);
      });
  configureHttp();
  routes();
}

// stop() comes first, or the join would wait for a loop that never ends. The worker is joinable
// only if serve() ran. The replay queue is destroyed here, while the members that makeReplay uses
// still exist.
HillServer::~HillServer() {
  stop();
  if (worker_.joinable()) {
    worker_.join();
  }
  replays_.reset();
}

// Called by the replay queue. It looks for a kept page again, since one may have been stored after
// the handler looked, and otherwise makes the page and stores it under the replayCacheBytes
// setting. A failure is returned but not kept, so a later request tries again.
Result<std::string> HillServer::makeReplay(std::int64_t pairId, std::int32_t round, const std::atomic<bool>& stop) {
  Lease store = lease();
  if (std::optional<std::string> kept = store->replayPage(pairId, round)) {
    return std::move(*kept);
  }
  const std::optional<PairRow> pair = store->pair(pairId);
  // A missing pair leaves both warriors empty, so the single test below covers all three lookups.
  const std::optional<WarriorRow> first = pair ? store->warrior(pair->first) : std::nullopt;
  const std::optional<WarriorRow> second = pair ? store->warrior(pair->second) : std::nullopt;
  if (!first || !second) {
    return Failure{{"no such round"}};
  }
  std::optional<std::string> from;
  // Without a checkpoint, from stays empty and makeReplayPage plays from round 0 if it needs the
  // earlier rounds.
  if (auto checkpoint = store->checkpointBefore(pairId, round)) {
    from = std::move(checkpoint->second);
  }
  Result<std::string> made = makeReplayPage(rules_, *pair, *first, *second, round, from, &stop);
  if (made.ok()) {
    store->keepReplayPage(pairId, round, made.value(), options_.replayCacheBytes);
  }
  return made;
}

// Takes the store returned last, or opens another when none is free, so the pool grows with the
// number of leases held at once. Opening happens after the lock is released, so that it holds up
// no other thread. A database that does not open throws, and in a handler that becomes an answer
// of 500.
HillServer::Lease HillServer::lease() {
  {
    const std::lock_guard lock(poolMutex_);
    if (!pool_.empty()) {
      std::unique_ptr<HillStore> store = std::move(pool_.back());
      pool_.pop_back();
      return Lease(*this, std::move(store));
    }
  }
  Result<std::unique_ptr<HillStore>> store = HillStore::open(database_);
  if (!store.ok()) {
    throw std::runtime_error(store.failure().lines.front());
  }
  return Lease(*this, std::move(store.value()));
}

// Undoes the count that the pre-routing handler made. It has to run on the thread that served the
// connection, because it reads that thread's tConnection. A connection that never sent a request
// has no address and was not counted.
void HillServer::connectionEnded() {
  if (tConnection.address) {
    const std::lock_guard lock(addressMutex_);
    const auto found = connectionsByAddress_.find(*tConnection.address);
    // An address whose count falls to 0 is erased, or the map would keep an entry for each address
    // ever seen.
    if (found != connectionsByAddress_.end() && --found->second == 0) {
      connectionsByAddress_.erase(found);
    }
  }
  tConnection = {};
}

// Returns the port that was really bound, which the caller cannot know beforehand when the option
// is 0. The socket options must be set before bindPort, which creates the socket and so runs the
// callback.
Result<int> HillServer::bind() {
  // Only SO_REUSEADDR (a port in TIME_WAIT can be bound again), never
  // SO_REUSEPORT, with which a second server would share the port.
  http_->set_socket_options([this](int socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The callback is where the socket's number becomes known; it is kept for the second listen
    // below.
    listener_ = socket;
  });
  const Result<int> bound = bindPort();
  if (bound.ok() && listener_ >= 0) {
    // The library listens with a backlog of 5, too few for a burst of
    // connections; listening again sets a longer one.
    ::listen(listener_, SOMAXCONN);
  }
  return bound;
}

Result<int> HillServer::bindPort() {
  // Port 0 asks the system for a free port, and the one it chose is returned.
  if (options_.port == 0) {
    const int port = http_->bind_to_any_port(options_.host);
    if (port < 0) {
      return Failure{{"Zunhill: error: cannot listen on " + options_.host}};
    }
    return port;
  }
  if (!http_->bind_to_port(options_.host, options_.port)) {
    return Failure{{"Zunhill: error: cannot listen on " + options_.host + ":" + std::to_string(options_.port)}};
  }
  return options_.port;
}

// Needs a successful bind() and blocks until the listening ends. The worker starts first, so
// submissions already waiting in the database are evaluated without a new one having to arrive.
bool HillServer::serve() {
  worker_ = std::thread([this] { work(); });
  return http_->listen_after_bind();
}

// Sets stopping_ before it wakes anything, so that each loop that wakes finds it true. It does not
// wait for the worker, which the destructor joins, and the destructor calls it again even if it
// has already run.
void HillServer::stop() {
  stopping_ = true;
  replays_->stop();
  {
    const std::lock_guard lock(workMutex_);
    // Makes the worker's wait end at once instead of after its second; without it the predicate
    // would still be false at the wake.
    workPending_ = true;
  }
  workAvailable_.notify_all();
  http_->stop();
}

// The loop of the evaluation thread. The outer loop waits for a signal or a second; the inner one
// evaluates submission after submission until evaluateNext reports none, so one signal is enough
// for a whole queue.
void HillServer::work() {
  const auto log = [this](const std::string& line) {
    if (options_.log) {
      options_.log(line);
    }
  };
  while (!stopping_) {
    {
      std::unique_lock lock(workMutex_);
      // A submission queued by another process is found within a second.
      workAvailable_.wait_for(lock, std::chrono::seconds(1), [this] { return workPending_; });
      // Cleared before the queue is looked at: a submission signalled during an evaluation sets it
      // again, and the next wait returns at once.
      workPending_ = false;
    }
    try {
      while (!stopping_) {
        // The callback notes the id in evaluating_, by which submissionView marks a submission as
        // being evaluated. stopping_ is passed along so that a long evaluation need not run to its
        // end when the server stops.
        const std::optional<EvaluationReport> report = evaluateNext(
            *workerStore_, rules_, options_.threads,
            [&](const SubmissionRow& submission) {
              evaluating_ = submission.id;
              log("evaluating submission " + std::to_string(submission.id) + ": " + submission.name + " by " +
                  submission.author);
            },
            &stopping_);
        // 0 stands for no evaluation under way.
        evaluating_ = 0;
        if (!report) {
          break;
        }
        const SubmissionRow& submission = report->submission;
        if (report->rejected) {
          log("rejected submission " + std::to_string(submission.id) + ": " + report->message);
        } else if (report->result.rank) {
          log("submission " + std::to_string(submission.id) + " entered at rank " +
              std::to_string(*report->result.rank) + " of " + std::to_string(report->result.residents));
        } else {
          log("submission " + std::to_string(submission.id) + " did not stay on the hill");
        }
      }
    } catch (const std::exception& error) {
      // The exception has skipped the reset after evaluateNext, so without this the submission
      // would still be shown as being evaluated.
      evaluating_ = 0;
      log(std::string("error: the evaluation failed and is tried again: ") + error.what());
      std::unique_lock lock(workMutex_);
      // The pause keeps a lasting error from filling the log with retries. stop() notifies this
      // same condition, so it cuts the pause short.
      workAvailable_.wait_for(lock, std::chrono::seconds(2), [this] { return stopping_.load(); });
    }
  }
}

void HillServer::configureHttp() {
  httplib::Server& http = *http_;
  // Form encoding can triple a source's size; a body beyond this is refused
  // before it is read whole.
  http.set_payload_max_length(bodyLimit(options_.limits));
  const ConnectionLimits& limits = options_.connections;
  http.new_task_queue = [this, connections = limits.connections] {
    auto* pool = new ConnectionPool(connections, [this] { connectionEnded(); });
    connections_ = pool;
    return pool;
  };
  // A client that asks before it sends its body hears at once that it is
  // refused.
  http.set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response) {
    return screen(request, response) ? response.status : 100;
  });
  http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    return screen(request, response) ? httplib::Server::HandlerResponse::Handled
                                     : httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_read_timeout(limits.readSeconds, 0);
  http.set_write_timeout(limits.writeSeconds, 0);
  http.set_keep_alive_timeout(limits.keepAliveSeconds);
  http.set_keep_alive_max_count(100);
  // Headers and body go out in separate writes: without this the body
  // waits for the client's delayed acknowledgement.
  http.set_tcp_nodelay(true);
  http.set_post_routing_handler([this](const httplib::Request&, httplib::Response& response) {
    // Pages change with every evaluation; a replay and a source never do.
    if (!response.has_header("Cache-Control")) {
      response.set_header("Cache-Control", "no-cache");
    }
    // A crowded server keeps no connection idle after its answer, and says
    // so in it: idle ones give way first.
    ConnectionPool* pool = connections_.load();
    if (pool != nullptr && pool->crowded() && !response.has_header("Connection")) {
      response.set_header("Connection", "close");
      HillHttpServer::closeAfterAnswer();
    }
  });
  http.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!response.body.empty()) {
      return;
    }
    const int status = response.status;
    refuse(request, response, status,
           status == 413 ? tooLargeMessage(options_.limits.maxSourceBytes) : plainReason(status));
  });
  http.set_exception_handler([this](const httplib::Request& request, httplib::Response& response,
                                    std::exception_ptr error) {
    std::string what = "internal error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& exception) {
      what = std::string("internal error: ") + exception.what();
    } catch (...) {
    }
    refuse(request, response, 500, what);
  });
}

bool HillServer::screen(const httplib::Request& request, httplib::Response& response) {
  // A request the hill cannot read safely or does not take ends its
  // connection: a body it did not read would be taken for the next request.
  const auto refuseAndClose = [&](int status, const std::string& message) {
    refuse(request, response, status, message);
    response.set_header("Connection", "close");
    const std::string length = request.get_header_value("Content-Length");
    HillHttpServer::closeAfterAnswer(request.has_header("Transfer-Encoding") || (!length.empty() && length != "0"));
    return true;
  };
  if (const char* fault = framingFault(request)) {
    return refuseAndClose(400, fault);
  }
  if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
    response.set_header("Allow", kAllowed);
    if (request.method == "OPTIONS") {
      response.status = 204;
      return true;
    }
    return refuseAndClose(405, "this hill takes GET, HEAD and POST requests only");
  }
  // Refused before a byte of it is read.
  const std::string length = request.get_header_value("Content-Length");
  if (!length.empty() && std::stoull(length) > bodyLimit(options_.limits)) {
    return refuseAndClose(413, tooLargeMessage(options_.limits.maxSourceBytes));
  }
  // A connection counts for its address from its first request on; past
  // the limit, it is answered 429 and closed.
  if (!tConnection.address) {
    tConnection.address = request.remote_addr;
    const std::lock_guard lock(addressMutex_);
    tConnection.overLimit = ++connectionsByAddress_[request.remote_addr] > options_.connections.perAddress;
  }
  if (!tConnection.overLimit) {
    return false;
  }
  response.status = 429;
  response.set_header("Connection", "close");
  HillHttpServer::closeAfterAnswer();
  response.set_content(errorJson("more than " + std::to_string(options_.connections.perAddress) +
                                     " connections from this address at once",
                                 {}),
                       kJson);
  return true;
}

void HillServer::refuse(const httplib::Request& request, httplib::Response& response, int status,
                        const std::string& message, const std::vector<std::string>& lines) const {
  response.status = status;
  if (isApi(request)) {
    response.set_content(errorJson(message, lines), kJson);
  } else {
    response.set_content(errorPage(config_.title, status, message, lines), kHtml);
  }
}
