#include "hill_server.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <chrono>
#include <map>
#include <sstream>

#include <sys/socket.h>

#include "connection_pool.h"
#include "hill_evaluation.h"
#include "hill_html.h"
#include "hill_json.h"
#include "hill_replay.h"
#include "hill_submission.h"

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";

std::optional<std::int64_t> idOf(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < 0) {
    return std::nullopt;
  }
  return value;
}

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
      return status >= 500 ? "the hill failed to answer this request" : "the request was refused";
  }
}

// The largest request body read: the largest source, URL-encoded (each
// byte at most three), and room for the other fields.
std::size_t bodyLimit(const HillLimits& limits) { return limits.maxSourceBytes * 3 + 64 * 1024; }

std::string tooLargeMessage(std::size_t maxSource) {
  return "the request is too large: this hill takes a source of at most " + std::to_string(maxSource) + " bytes";
}

bool isApi(const httplib::Request& request) { return request.path.rfind("/api/", 0) == 0; }

// Whether the query string of the request's target names the field.
bool inQuery(const httplib::Request& request, const std::string& field) {
  const std::size_t mark = request.target.find('?');
  if (mark == std::string::npos) {
    return false;
  }
  std::istringstream query(request.target.substr(mark + 1));
  for (std::string item; std::getline(query, item, '&');) {
    if (item.substr(0, item.find('=')) == field) {
      return true;
    }
  }
  return false;
}

std::string trimmed(std::string text) {
  constexpr const char* kSpaces = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// What a submission's request brings: the fields of a form (URL-encoded or
// multipart), and the body as it came.
struct Posted {
  std::map<std::string, std::string> fields;
  std::string body;
  bool tooLarge = false;
  bool complete = false;  // read to its end
};

// Reads the body through the library's content reader, which, unlike its
// own reading, puts no 8 KiB limit on a URL-encoded form.
Posted readPosted(const httplib::Request& request, const httplib::ContentReader& reader, std::size_t maxBytes) {
  Posted posted;
  std::size_t total = 0;
  const auto take = [&](std::string& into, const char* data, std::size_t length) {
    total += length;
    if (total > maxBytes) {
      posted.tooLarge = true;
      return false;
    }
    into.append(data, length);
    return true;
  };
  // The library refuses to read a body whose announced length is over its
  // limit; the answer is the same as for one that turns out too long.
  const auto overLimit = [&] {
    const std::string length = request.get_header_value("Content-Length");
    posted.tooLarge = posted.tooLarge || (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > maxBytes);
  };
  if (request.is_multipart_form_data()) {
    std::string* field = nullptr;
    posted.complete = reader(
        [&](const httplib::MultipartFormData& part) {
          field = &posted.fields[part.name];
          field->clear();
          return true;
        },
        [&](const char* data, std::size_t length) { return field != nullptr && take(*field, data, length); });
    overLimit();
    return posted;
  }
  posted.complete = reader([&](const char* data, std::size_t length) { return take(posted.body, data, length); });
  overLimit();
  if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    httplib::Params params;
    httplib::detail::parse_query_text(posted.body, params);
    for (const auto& [name, value] : params) {
      posted.fields.emplace(name, value);
    }
  }
  return posted;
}

std::optional<std::string> nonEmpty(std::string text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

// The token of a request: "Authorization: Bearer TOKEN" (the scheme in any
// letter case), else the form's token field, each without surrounding
// spaces; nothing when neither holds one. A token in the query string is
// never taken (the handler refuses it).
std::optional<std::string> tokenOf(const httplib::Request& request, const Posted& posted) {
  const std::string authorization = trimmed(request.get_header_value("Authorization"));
  constexpr std::string_view kBearer = "bearer ";
  if (authorization.size() > kBearer.size() &&
      std::equal(kBearer.begin(), kBearer.end(), authorization.begin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    if (std::optional<std::string> token = nonEmpty(trimmed(authorization.substr(kBearer.size())))) {
      return token;
    }
  }
  const auto field = posted.fields.find("token");
  return field == posted.fields.end() ? std::nullopt : nonEmpty(trimmed(field->second));
}

// The source of a submission: the form's source field; else the whole
// body, which is what `curl --data-binary @FILE` sends (as a URL-encoded
// form, by default, but with no source field).
std::string sourceOf(const Posted& posted) {
  const auto field = posted.fields.find("source");
  return field == posted.fields.end() ? posted.body : field->second;
}

// The connection that this thread serves: each is served on one thread
// from its first request to its end.
struct ConnectionState {
  std::optional<std::string> address;  // once it has sent a request
  bool overLimit = false;
};
thread_local ConnectionState tConnection;

}  // namespace

class HillServer::Lease {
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

 private:
  HillServer& server_;
  std::unique_ptr<HillStore> store_;
};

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
      http_(std::make_unique<httplib::Server>()),
      limiter_(options_.limits.perMinute) {
  config_.limits = options_.limits;
  replays_ = std::make_unique<ReplayQueue>(
      options_.replays, [this](std::int64_t pair, std::int32_t round, const std::atomic<bool>& stop) {
        return makeReplay(pair, round, stop);
      });
  routes();
}

HillServer::~HillServer() {
  stop();
  if (worker_.joinable()) {
    worker_.join();
  }
  replays_.reset();
}

Result<std::string> HillServer::makeReplay(std::int64_t pairId, std::int32_t round, const std::atomic<bool>& stop) {
  Lease store = lease();
  if (std::optional<std::string> kept = store->replayPage(pairId, round)) {
    return std::move(*kept);
  }
  const std::optional<PairRow> pair = store->pair(pairId);
  const std::optional<WarriorRow> first = pair ? store->warrior(pair->first) : std::nullopt;
  const std::optional<WarriorRow> second = pair ? store->warrior(pair->second) : std::nullopt;
  if (!first || !second) {
    return Failure{{"no such round"}};
  }
  std::optional<std::string> from;
  if (auto checkpoint = store->checkpointBefore(pairId, round)) {
    from = std::move(checkpoint->second);
  }
  Result<std::string> made = makeReplayPage(rules_, *pair, *first, *second, round, from, &stop);
  if (made.ok()) {
    store->keepReplayPage(pairId, round, made.value(), options_.replayCacheBytes);
  }
  return made;
}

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

void HillServer::connectionEnded() {
  if (tConnection.address) {
    const std::lock_guard lock(addressMutex_);
    const auto found = connectionsByAddress_.find(*tConnection.address);
    if (found != connectionsByAddress_.end() && --found->second == 0) {
      connectionsByAddress_.erase(found);
    }
  }
  tConnection = {};
}

Result<int> HillServer::bind() {
  // Only SO_REUSEADDR (a port in TIME_WAIT can be bound again), never
  // SO_REUSEPORT, with which a second server would share the port.
  http_->set_socket_options([this](int socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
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

bool HillServer::serve() {
  worker_ = std::thread([this] { work(); });
  return http_->listen_after_bind();
}

void HillServer::stop() {
  stopping_ = true;
  replays_->stop();
  {
    const std::lock_guard lock(workMutex_);
    workPending_ = true;
  }
  workAvailable_.notify_all();
  http_->stop();
}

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
      workPending_ = false;
    }
    try {
      while (!stopping_) {
        const std::optional<EvaluationReport> report = evaluateNext(
            *workerStore_, rules_, options_.threads,
            [&](const SubmissionRow& submission) {
              evaluating_ = submission.id;
              log("evaluating submission " + std::to_string(submission.id) + ": " + submission.name + " by " +
                  submission.author);
            },
            &stopping_);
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
      evaluating_ = 0;
      log(std::string("error: the evaluation failed and is tried again: ") + error.what());
      std::unique_lock lock(workMutex_);
      workAvailable_.wait_for(lock, std::chrono::seconds(2), [this] { return stopping_.load(); });
    }
  }
}

void HillServer::routes() {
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
  // A connection counts for its address from its first request on; past
  // the limit, it is answered 429 and closed.
  http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!tConnection.address) {
      tConnection.address = request.remote_addr;
      const std::lock_guard lock(addressMutex_);
      tConnection.overLimit = ++connectionsByAddress_[request.remote_addr] > options_.connections.perAddress;
    }
    if (!tConnection.overLimit) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    response.status = 429;
    response.set_header("Connection", "close");
    response.set_content(errorJson("more than " + std::to_string(options_.connections.perAddress) +
                                       " connections from this address at once",
                                   {}),
                         kJson);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Called once an answer is sent: only then can the connection's reading
  // side be shut (the library writes nothing to a socket it cannot read).
  // A crowded server keeps no connection idle after its answer: idle ones
  // give way first.
  http.set_logger([this](const httplib::Request& request, const httplib::Response&) {
    ConnectionPool* pool = connections_.load();
    if (tConnection.overLimit || (pool != nullptr && pool->crowded())) {
      endAfterAnswer(request.remote_addr, request.remote_port);
    }
  });
  http.set_read_timeout(limits.readSeconds, 0);
  http.set_write_timeout(limits.writeSeconds, 0);
  http.set_keep_alive_timeout(limits.keepAliveSeconds);
  http.set_keep_alive_max_count(100);
  // Headers and body go out in separate writes: without this the body
  // waits for the client's delayed acknowledgement.
  http.set_tcp_nodelay(true);
  // Pages change with every evaluation; a replay and a source never do.
  http.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    if (!response.has_header("Cache-Control")) {
      response.set_header("Cache-Control", "no-cache");
    }
  });

  const auto refuse = [this](const httplib::Request& request, httplib::Response& response, int status,
                             const std::string& message, const std::vector<std::string>& lines = {}) {
    response.status = status;
    if (isApi(request)) {
      response.set_content(errorJson(message, lines), kJson);
    } else {
      response.set_content(errorPage(config_.title, status, message, lines), kHtml);
    }
  };
  http.Get("/submit", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(submitPage(config_.title, ""), kHtml);
  });

  http.set_error_handler([refuse, maxSource = options_.limits.maxSourceBytes](const httplib::Request& request,
                                                                             httplib::Response& response) {
    if (!response.body.empty()) {
      return;
    }
    const int status = response.status;
    const std::string message = status == 413 ? tooLargeMessage(maxSource) : plainReason(status);
    refuse(request, response, status, message);
  });
  http.set_exception_handler([refuse](const httplib::Request& request, httplib::Response& response,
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

  http.Get("/", [this](const httplib::Request&, httplib::Response& response) {
    Lease store = lease();
    StandingsView view{&config_, store->evaluatedCount(), store->standings(), store->waiting(), store->recentHistory(20)};
    response.set_content(standingsPage(view), kHtml);
  });
  http.Get("/api/standings", [this](const httplib::Request&, httplib::Response& response) {
    Lease store = lease();
    StandingsView view{&config_, store->evaluatedCount(), store->standings(), store->waiting(), {}};
    response.set_content(standingsJson(view), kJson);
  });

  const auto warriorView = [this](Lease& store, std::int64_t id) -> std::optional<WarriorView> {
    std::optional<WarriorRow> warrior = store->warrior(id);
    if (!warrior) {
      return std::nullopt;
    }
    WarriorView view;
    view.config = &config_;
    view.warrior = std::move(*warrior);
    std::map<std::int64_t, std::uint32_t> ranks;
    for (const StandingView& row : store->standings()) {
      ranks[row.row.warrior] = row.row.rank;
      if (row.row.warrior == id) {
        view.standing = row.row;
      }
    }
    if (const auto rank = ranks.find(id); rank != ranks.end()) {
      view.rank = rank->second;
    }
    for (PairRow& pair : store->pairsOf(id)) {
      OpponentResult result;
      const bool first = pair.first == id;
      result.program = first ? 1 : 2;
      result.opponent = first ? pair.second : pair.first;
      result.opponentName = first ? pair.secondName : pair.firstName;
      result.opponentResident = ranks.contains(result.opponent);
      result.wins = first ? pair.firstWins : pair.secondWins;
      result.losses = first ? pair.secondWins : pair.firstWins;
      result.ties = pair.ties;
      result.pair = std::move(pair);
      view.results.push_back(std::move(result));
    }
    std::stable_sort(view.results.begin(), view.results.end(), [](const OpponentResult& a, const OpponentResult& b) {
      return a.opponentResident > b.opponentResident;
    });
    view.history = store->historyOf(id);
    view.scores = store->scoresOf(id);
    return view;
  };

  http.Get(R"(/(api/)?warriors/(\d+))", [this, warriorView, refuse](const httplib::Request& request,
                                                                     httplib::Response& response) {
    const std::optional<std::int64_t> id = idOf(request.matches[2]);
    Lease store = lease();
    const std::optional<WarriorView> view = id ? warriorView(store, *id) : std::nullopt;
    if (!view) {
      refuse(request, response, 404, "no such warrior");
    } else if (isApi(request)) {
      response.set_content(warriorJson(*view), kJson);
    } else {
      response.set_content(warriorPage(*view), kHtml);
    }
  });
  http.Get(R"(/warriors/(\d+)/source)", [this, refuse](const httplib::Request& request, httplib::Response& response) {
    const std::optional<std::int64_t> id = idOf(request.matches[1]);
    Lease store = lease();
    const std::optional<WarriorRow> warrior = id ? store->warrior(*id) : std::nullopt;
    if (!warrior) {
      refuse(request, response, 404, "no such warrior");
      return;
    }
    response.set_header("Content-Disposition", "attachment; filename=\"" + sourceFileName(warrior->id) + "\"");
    response.set_header("Cache-Control", "public, max-age=31536000, immutable");
    response.set_content(warrior->source, "text/plain; charset=utf-8");
  });
  http.Get(R"(/(api/)?pairs/(\d+))", [this, refuse](const httplib::Request& request, httplib::Response& response) {
    const std::optional<std::int64_t> id = idOf(request.matches[2]);
    Lease store = lease();
    std::optional<PairRow> pair = id ? store->pair(*id) : std::nullopt;
    if (!pair) {
      refuse(request, response, 404, "no such pair");
      return;
    }
    PairView view{&config_, std::move(*pair)};
    if (request.has_param("page")) {
      const std::optional<std::int64_t> page = idOf(request.get_param_value("page"));
      const std::size_t pages = (view.pair.outcomes.size() + kRoundsPerPage - 1) / kRoundsPerPage;
      if (!page || static_cast<std::size_t>(*page) >= std::max<std::size_t>(pages, 1)) {
        refuse(request, response, 404, "no such page of rounds");
        return;
      }
      view.page = static_cast<std::size_t>(*page);
    }
    if (isApi(request)) {
      response.set_content(pairJson(view), kJson);
    } else {
      response.set_content(pairPage(view), kHtml);
    }
  });
  http.Get("/history", [this, refuse](const httplib::Request& request, httplib::Response& response) {
    Lease store = lease();
    HistoryView view;
    view.config = &config_;
    const auto length = static_cast<std::size_t>(store->historyLength());
    view.pages = std::max<std::size_t>(1, (length + kHistoryPerPage - 1) / kHistoryPerPage);
    if (request.has_param("page")) {
      const std::optional<std::int64_t> page = idOf(request.get_param_value("page"));
      if (!page || static_cast<std::size_t>(*page) >= view.pages) {
        refuse(request, response, 404, "no such page of the history");
        return;
      }
      view.page = static_cast<std::size_t>(*page);
    }
    view.rows = store->recentHistory(static_cast<int>(kHistoryPerPage),
                                     static_cast<std::int64_t>(view.page * kHistoryPerPage));
    response.set_content(historyPage(view), kHtml);
  });
  http.Get("/robots.txt", [](const httplib::Request&, httplib::Response& response) {
    // Replays are made on request and the JSON repeats the pages: neither
    // is for crawlers.
    response.set_header("Cache-Control", "public, max-age=86400");
    response.set_content("User-agent: *\nDisallow: /api/\nDisallow: /pairs/*/rounds/\n", "text/plain");
  });
  http.Get(R"(/pairs/(\d+)/rounds/(\d+))", [this, refuse](const httplib::Request& request,
                                                         httplib::Response& response) {
    const std::optional<std::int64_t> id = idOf(request.matches[1]);
    const std::optional<std::int64_t> round = idOf(request.matches[2]);
    std::optional<std::string> page;
    {
      Lease store = lease();
      const std::optional<PairRow> pair = id ? store->pair(*id) : std::nullopt;
      if (!pair || !round || *round >= static_cast<std::int64_t>(pair->outcomes.size())) {
        refuse(request, response, 404, "no such round");
        return;
      }
      page = store->replayPage(pair->id, static_cast<std::int32_t>(*round));
    }
    if (!page) {
      ReplayQueue::Reply reply = replays_->request(request.remote_addr, *id, static_cast<std::int32_t>(*round));
      switch (reply.answer) {
        case ReplayQueue::Answer::Made:
          if (!reply.page.ok()) {
            refuse(request, response, 500, "the replay could not be made", reply.page.failure().lines);
            return;
          }
          page = std::move(reply.page.value());
          break;
        case ReplayQueue::Answer::ClientBusy:
          response.set_header("Retry-After", "5");
          refuse(request, response, 429, "this address already waits for replays; ask for one at a time");
          return;
        case ReplayQueue::Answer::QueueFull:
        case ReplayQueue::Answer::StillMaking:
          response.set_header("Retry-After", "10");
          refuse(request, response, 503, "the replay is not ready yet; try again in a few seconds");
          return;
        case ReplayQueue::Answer::Stopped:
          refuse(request, response, 503, "the server is stopping");
          return;
      }
    }
    response.set_header("Cache-Control", "public, max-age=31536000, immutable");
    response.set_header("X-Robots-Tag", "noindex, nofollow");
    response.set_content(*page, kHtml);
  });

  const auto submissionView = [this](Lease& store, const SubmissionRow& submission) {
    SubmissionView view;
    view.config = &config_;
    view.submission = submission;
    view.submission.source.clear();
    view.warnings = submission.warnings;
    view.evaluating = submission.id == evaluating_.load();
    if (submission.state == "waiting") {
      view.position = store->waitingBefore(submission.id) + 1;
    }
    if (submission.warrior) {
      for (const StandingView& row : store->standings()) {
        if (row.row.warrior == *submission.warrior) {
          view.rank = row.row.rank;
        }
      }
      // The matches it played as the challenger, Program #1 of each.
      for (PairRow& pair : store->pairsOf(*submission.warrior)) {
        if (pair.first == *submission.warrior) {
          OpponentResult result;
          result.opponent = pair.second;
          result.opponentName = pair.secondName;
          result.wins = pair.firstWins;
          result.losses = pair.secondWins;
          result.ties = pair.ties;
          result.pair = std::move(pair);
          view.results.push_back(std::move(result));
        }
      }
      view.changes = store->historyOfSubmission(submission.id);
    }
    return view;
  };
  http.Get(R"(/(api/)?submissions/(\d+))", [this, submissionView, refuse](const httplib::Request& request,
                                                                           httplib::Response& response) {
    const std::optional<std::int64_t> id = idOf(request.matches[2]);
    Lease store = lease();
    const std::optional<SubmissionRow> submission = id ? store->submission(*id) : std::nullopt;
    if (!submission) {
      refuse(request, response, 404, "no such submission");
      return;
    }
    const SubmissionView view = submissionView(store, *submission);
    if (isApi(request)) {
      response.set_content(submissionJson(view), kJson);
    } else {
      response.set_content(submissionPage(view), kHtml);
    }
  });

  const auto submitHandler = [this, refuse, submissionView](const httplib::Request& request,
                                                            httplib::Response& response,
                                                            const httplib::ContentReader& reader) {
    const Posted posted = readPosted(request, reader, bodyLimit(options_.limits));
    // A refused form comes back with its source and the reasons.
    const auto refuseSubmission = [&](int status, const std::string& message,
                                      const std::vector<std::string>& lines = {}) {
      if (isApi(request)) {
        refuse(request, response, status, message, lines);
        return;
      }
      response.status = status;
      response.set_content(submitPage(config_.title, posted.tooLarge ? "" : sourceOf(posted), message, lines), kHtml);
    };
    if (posted.tooLarge) {
      refuseSubmission(413, tooLargeMessage(options_.limits.maxSourceBytes));
      return;
    }
    if (!posted.complete) {
      refuseSubmission(400, "the request's body could not be read whole");
      return;
    }
    if (!limiter_.allow(request.remote_addr)) {
      refuseSubmission(429,
             "more than " + std::to_string(options_.limits.perMinute) +
                 " submissions in a minute from this address; try again later");
      return;
    }
    if (inQuery(request, "token")) {
      refuseSubmission(400,
             "a token is never taken from the address, where logs keep it: give it in the Authorization header "
             "or the form");
      return;
    }
    const std::string source = sourceOf(posted);
    const SourceCheck check = checkSource(source, rules_, options_.limits.maxSourceBytes);
    if (!check.source) {
      const SourceRefusal& refusal = check.refusal;
      switch (refusal.fault) {
        case SourceFault::TooLarge:
          refuseSubmission(413, refusal.lines.front());
          return;
        case SourceFault::Invalid:
          refuseSubmission(400, "the source is not taken", refusal.lines);
          return;
        case SourceFault::Assembly:
          refuseSubmission(400, "the source does not assemble", refusal.lines);
          return;
      }
    }
    const Warrior& warrior = check.source->warrior;
    Lease store = lease();
    const Queued queued = store->enqueue(
        {warrior.author, warrior.name, source, tokenOf(request, posted), options_.limits.queueLength,
         check.source->warnings});
    if (queued.fault == Queued::Fault::WrongToken) {
      refuseSubmission(403,
             "the author '" + warrior.author + "' has submitted before: give that author's token");
      return;
    }
    if (queued.fault == Queued::Fault::QueueFull) {
      refuseSubmission(503,
             "the queue is full (" + std::to_string(options_.limits.queueLength) + " waiting); try again later");
      return;
    }
    {
      const std::lock_guard lock(workMutex_);
      workPending_ = true;
    }
    workAvailable_.notify_one();
    const std::optional<SubmissionRow> row = store->submission(queued.submission);
    SubmissionView view = submissionView(store, *row);
    view.token = queued.newToken;
    if (isApi(request)) {
      response.status = 202;
      response.set_header("Location", "/api/submissions/" + std::to_string(queued.submission));
      response.set_content(submissionJson(view), kJson);
    } else if (view.token) {
      // A new author's token is shown on this answer alone: no address may
      // carry it. A reload posts again, and is refused for want of it.
      response.status = 200;
      response.set_content(submissionPage(view), kHtml);
    } else {
      // After the redirect, a reload reloads the submission's page.
      response.set_redirect("/submissions/" + std::to_string(queued.submission), 303);
    }
  };
  http.Post("/api/submit", submitHandler);
  http.Post("/submit", submitHandler);
}
