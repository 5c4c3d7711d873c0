#include "hill_server.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>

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

const char* reason(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 503:
      return "Service Unavailable";
    default:
      return status >= 500 ? "Internal Server Error" : "Error";
  }
}

bool isApi(const httplib::Request& request) { return request.path.rfind("/api/", 0) == 0; }

// The token of a request: "Authorization: Bearer TOKEN", else the form's
// token field; nothing when neither holds one.
std::optional<std::string> tokenOf(const httplib::Request& request) {
  const std::string authorization = request.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (authorization.rfind(kBearer, 0) == 0 && authorization.size() > kBearer.size()) {
    return authorization.substr(kBearer.size());
  }
  if (request.has_param("token") && !request.get_param_value("token").empty()) {
    return request.get_param_value("token");
  }
  if (request.has_file("token") && !request.get_file_value("token").content.empty()) {
    return request.get_file_value("token").content;
  }
  return std::nullopt;
}

bool isForm(const httplib::Request& request) {
  const std::string type = request.get_header_value("Content-Type");
  return type.rfind("application/x-www-form-urlencoded", 0) == 0 || type.rfind("multipart/form-data", 0) == 0;
}

// The source of a submission: the form's source field, or the whole body.
std::optional<std::string> sourceOf(const httplib::Request& request) {
  if (!isForm(request)) {
    return request.body;
  }
  if (request.has_param("source")) {
    return request.get_param_value("source");
  }
  if (request.has_file("source")) {
    return request.get_file_value("source").content;
  }
  return std::nullopt;
}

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
  Result<Rules94> rules = hillRules(store.value()->config().hill);
  if (!rules.ok()) {
    return Failure{{database + ": error: the hill's settings '" + store.value()->config().hill + "' are unknown"}};
  }
  rules.value().hillArithmetic = store.value()->config().hillArithmetic;
  return std::unique_ptr<HillServer>(
      new HillServer(database, std::move(options), std::move(store.value()), std::move(rules.value())));
}

HillServer::HillServer(std::string database, ServerOptions options, std::unique_ptr<HillStore> store, Rules94 rules)
    : database_(std::move(database)),
      options_(std::move(options)),
      config_(store->config()),
      rules_(std::move(rules)),
      workerStore_(std::move(store)),
      http_(std::make_unique<httplib::Server>()),
      limiter_(options_.limits.perMinute) {
  config_.limits = options_.limits;
  routes();
}

HillServer::~HillServer() {
  stop();
  if (worker_.joinable()) {
    worker_.join();
  }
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

Result<int> HillServer::bind() {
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
              log("evaluating submission " + std::to_string(submission.id) + ": " + submission.name + " by " +
                  submission.author);
            },
            &stopping_);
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
  http.set_payload_max_length(options_.limits.maxSourceBytes * 3 + 64 * 1024);
  http.set_read_timeout(10, 0);
  // Headers and body go out in separate writes: without this the body
  // waits for the client's delayed acknowledgement.
  http.set_tcp_nodelay(true);
  http.set_write_timeout(10, 0);

  const auto refuse = [this](const httplib::Request& request, httplib::Response& response, int status,
                             const std::string& message, const std::vector<std::string>& lines = {}) {
    response.status = status;
    if (isApi(request)) {
      response.set_content(errorJson(message, lines), kJson);
    } else {
      std::vector<std::string> all{message};
      all.insert(all.end(), lines.begin(), lines.end());
      response.set_content(errorPage(config_.title, status, reason(status), all), kHtml);
    }
  };

  http.set_error_handler([refuse](const httplib::Request& request, httplib::Response& response) {
    if (!response.body.empty()) {
      return;
    }
    const int status = response.status;
    std::string message = reason(status);
    if (status == 413) {
      message = "the request is too large for this hill";
    } else if (status == 404) {
      message = "no such page";
    }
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
    const PairView view{&config_, std::move(*pair)};
    if (isApi(request)) {
      response.set_content(pairJson(view), kJson);
    } else {
      response.set_content(pairPage(view), kHtml);
    }
  });
  http.Get(R"(/pairs/(\d+)/rounds/(\d+))", [this, refuse](const httplib::Request& request,
                                                         httplib::Response& response) {
    const std::optional<std::int64_t> id = idOf(request.matches[1]);
    const std::optional<std::int64_t> round = idOf(request.matches[2]);
    Lease store = lease();
    const std::optional<PairRow> pair = id ? store->pair(*id) : std::nullopt;
    if (!pair || !round || *round >= static_cast<std::int64_t>(pair->outcomes.size())) {
      refuse(request, response, 404, "no such round");
      return;
    }
    const auto number = static_cast<std::int32_t>(*round);
    std::optional<std::string> page = store->replayPage(pair->id, number);
    if (!page) {
      const std::optional<WarriorRow> first = store->warrior(pair->first);
      const std::optional<WarriorRow> second = store->warrior(pair->second);
      if (!first || !second) {
        refuse(request, response, 404, "no such round");
        return;
      }
      Result<std::string> made = makeReplayPage(rules_, *pair, *first, *second, number);
      if (!made.ok()) {
        refuse(request, response, 500, "the replay could not be made", made.failure().lines);
        return;
      }
      store->keepReplayPage(pair->id, number, made.value());
      page = std::move(made.value());
    }
    response.set_content(*page, kHtml);
  });

  const auto submissionView = [this](Lease& store, const SubmissionRow& submission) {
    SubmissionView view;
    view.config = &config_;
    view.submission = submission;
    view.submission.source.clear();
    if (submission.state == "waiting") {
      view.position = store->waitingBefore(submission.id) + 1;
    }
    if (submission.warrior) {
      for (const StandingView& row : store->standings()) {
        if (row.row.warrior == *submission.warrior) {
          view.rank = row.row.rank;
        }
      }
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
                                                            httplib::Response& response) {
    if (!limiter_.allow(request.remote_addr)) {
      refuse(request, response, 429,
             "more than " + std::to_string(options_.limits.perMinute) +
                 " submissions in a minute from this address; try again later");
      return;
    }
    const std::optional<std::string> source = sourceOf(request);
    if (!source) {
      refuse(request, response, 400, "the form has no source field");
      return;
    }
    const SourceCheck check = checkSource(*source, rules_, options_.limits.maxSourceBytes);
    if (!check.source) {
      const SourceRefusal& refusal = check.refusal;
      switch (refusal.fault) {
        case SourceFault::TooLarge:
          refuse(request, response, 413, refusal.lines.front());
          return;
        case SourceFault::Invalid:
          refuse(request, response, 400, "the source is not taken", refusal.lines);
          return;
        case SourceFault::Assembly:
          refuse(request, response, 400, "the source does not assemble", refusal.lines);
          return;
      }
    }
    const Warrior& warrior = check.source->warrior;
    Lease store = lease();
    const Queued queued = store->enqueue(
        {warrior.author, warrior.name, *source, tokenOf(request), options_.limits.queueLength});
    if (queued.fault == Queued::Fault::WrongToken) {
      refuse(request, response, 403,
             "the author '" + warrior.author + "' has submitted before: give that author's token");
      return;
    }
    if (queued.fault == Queued::Fault::QueueFull) {
      refuse(request, response, 503,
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
    view.warnings = check.source->warnings;
    response.status = 202;
    if (isApi(request)) {
      response.set_header("Location", "/api/submissions/" + std::to_string(queued.submission));
      response.set_content(submissionJson(view), kJson);
    } else {
      response.set_content(submissionPage(view), kHtml);
    }
  };
  http.Post("/api/submit", submitHandler);
  http.Post("/submit", submitHandler);
}
