// Zunhill: a king-of-the-hill server. `init` makes a hill's database,
// `serve` ranks what is submitted and serves the pages, replays and JSON,
// and `submit` sends a source from a script.

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "cli_tool.h"
#include "file_io.h"
#include "database_lock.h"
#include "hill_names.h"
#include "hill_server.h"
#include "hill_settings.h"
#include "hill_store.h"
#include "hill_submission.h"
#include "reporter.h"
#include "version.h"

namespace {

constexpr std::string_view kTool = "Zunhill";
constexpr std::int64_t kMaxSize = 1000;
constexpr std::int64_t kMaxRounds = 100000;
constexpr std::size_t kMaxTitleBytes = 200;

constexpr const char* kUsage =
    "Usage: Zunhill init --db FILE --hill NAME --size N --rounds N --title TEXT [--seed N]\n"
    "                    [--hill-arithmetic] [LIMITS]\n"
    "       Zunhill serve --db FILE [--listen HOST:PORT] [--threads N] [--connections N]\n"
    "                     [--per-address N] [--replay-cache MEGABYTES] [LIMITS]\n"
    "       Zunhill submit --url URL FILE [--token TOKEN] [--wait SECONDS]\n"
    "       Zunhill token --db FILE --author NAME\n"
    "LIMITS: --max-source BYTES --per-minute N --queue-length N\n";

std::string toolError(std::string_view message) { return errorLine(kTool, message); }

struct LimitOptions {
  std::optional<std::int64_t> maxSource;
  std::optional<std::int64_t> perMinute;
  std::optional<std::int64_t> queueLength;
};

struct Options {
  std::string command;
  std::string db;
  std::string hill;
  bool hillArithmetic = false;
  std::int64_t size = 0;
  std::int64_t rounds = 0;
  std::string title;
  std::string seed;
  LimitOptions limits;
  std::string listen = "127.0.0.1:8080";
  std::optional<std::int64_t> threads;
  std::int64_t connections = static_cast<std::int64_t>(ConnectionLimits{}.connections);
  std::int64_t perAddress = static_cast<std::int64_t>(ConnectionLimits{}.perAddress);
  std::int64_t replayCache = static_cast<std::int64_t>(kDefaultReplayCacheBytes >> 20);
  std::string author;
  std::string url;
  std::string file;
  std::string token;
  std::int64_t wait = 600;
};

void addLimits(CLI::App& command, LimitOptions& limits) {
  command.add_option("--max-source", limits.maxSource, "Largest source taken, in bytes (default 65536)");
  command.add_option("--per-minute", limits.perMinute, "Submissions of one client address per minute (default 10)");
  command.add_option("--queue-length", limits.queueLength, "Submissions waiting at once (default 50)");
}

CommandLine<Options> parseOptions(int argc, char** argv) {
  CommandLine<Options> line;
  Options& options = line.options;
  CLI::App app("A king-of-the-hill server for RedCode warriors.", std::string(kTool));
  setUsage(app, kUsage);
  addVersionFlag(app);
  app.require_subcommand(0, 1);

  CLI::App* init = app.add_subcommand("init", "Make the database of a new hill");
  init->add_option("--db", options.db, "The hill's database file (must not exist)")->required();
  init->add_option("--hill", options.hill, "The settings it plays by: " + hillNames())->required();
  init->add_option("--size", options.size, "Residents of the hill")->required();
  init->add_option("--rounds", options.rounds, "Rounds of each pair's match")->required();
  init->add_option("--title", options.title, "The hill's title")->required();
  init->add_option("--seed", options.seed, "The hill's seed, 0 to 18446744073709551615 (default: drawn)");
  init->add_flag("--hill-arithmetic", options.hillArithmetic,
                 "Read sources' sums as the public hills' assembler did (10-2*3+1 is 3)");
  addLimits(*init, options.limits);

  CLI::App* serve = app.add_subcommand("serve", "Rank submissions and serve the hill's pages");
  serve->add_option("--db", options.db, "The hill's database file")->required();
  serve->add_option("--listen", options.listen, "HOST:PORT to listen on (default 127.0.0.1:8080; port 0: any free one)");
  serve->add_option("--threads", options.threads, "Threads that play the matches (default: every core)");
  serve->add_option("--connections", options.connections,
                    "Connections served at once, a thread each (default " + std::to_string(options.connections) + ")");
  serve->add_option("--per-address", options.perAddress,
                    "Connections of one client address that have sent a request (default " +
                        std::to_string(options.perAddress) + ")");
  serve->add_option("--replay-cache", options.replayCache,
                    "Megabytes of replay pages kept in the database (default " + std::to_string(options.replayCache) +
                        "; 0 keeps none)");
  addLimits(*serve, options.limits);

  CLI::App* submit = app.add_subcommand("submit", "Submit a warrior's source to a hill");
  submit->add_option("--url", options.url, "The hill's address, e.g. http://127.0.0.1:8080")->required();
  submit->add_option("FILE", options.file, "The RedCode source")->required();
  submit->add_option("--token", options.token, "The author's token (not needed for an author's first submission)");
  submit->add_option("--wait", options.wait, "Seconds to wait for the evaluation, 0 not to wait (default 600)");

  CLI::App* token = app.add_subcommand("token", "Give an author a new token, which replaces the old one");
  token->add_option("--db", options.db, "The hill's database file")->required();
  token->add_option("--author", options.author, "The author, as its sources' ;author line names it")->required();

  line.answer = parseCommandLine(app, argc, argv);
  if (line.answer) {
    return line;
  }
  for (const CLI::App* command : {init, serve, submit, token}) {
    if (command->parsed()) {
      options.command = command->get_name();
    }
  }
  if (options.command.empty()) {
    throw commandLineFailure(kTool, "give a command: init, serve, submit or token");
  }
  return line;
}

std::int64_t checkRange(const char* option, std::int64_t value, std::int64_t low, std::int64_t high) {
  if (value < low || value > high) {
    fail(toolError(std::string(option) + ": " + std::to_string(value) + " is not from " + std::to_string(low) +
                   " to " + std::to_string(high)));
  }
  return value;
}

void applyLimits(const LimitOptions& given, HillLimits& limits) {
  if (given.maxSource) {
    limits.maxSourceBytes = static_cast<std::size_t>(checkRange("--max-source", *given.maxSource, 1, 16 << 20));
  }
  if (given.perMinute) {
    limits.perMinute = static_cast<std::uint32_t>(checkRange("--per-minute", *given.perMinute, 1, 1000000));
  }
  if (given.queueLength) {
    limits.queueLength = static_cast<std::uint32_t>(checkRange("--queue-length", *given.queueLength, 1, 1000000));
  }
}

int initHill(const Options& options) {
  HillConfig config;
  Result<PlaySettings> rules = hillRules(options.hill);
  if (!rules.ok()) {
    throw rules.failure();
  }
  config.hill = options.hill;
  config.hillArithmetic = options.hillArithmetic;
  config.size = static_cast<std::uint32_t>(checkRange("--size", options.size, 1, kMaxSize));
  config.rounds = static_cast<std::int32_t>(checkRange("--rounds", options.rounds, 1, kMaxRounds));
  if (options.title.empty() || options.title.size() > kMaxTitleBytes) {
    fail(toolError("--title: give a title of 1 to " + std::to_string(kMaxTitleBytes) + " bytes"));
  }
  config.title = options.title;
  config.seed = seedOption(kTool, options.seed);
  applyLimits(options.limits, config.limits);
  Result<std::unique_ptr<HillStore>> store = HillStore::create(options.db, config);
  if (!store.ok()) {
    throw store.failure();
  }
  printLine(std::string(kTool) + ": made hill '" + config.title + "' in " + options.db + ": settings " + config.hill +
            (config.hillArithmetic ? " with the hills' arithmetic" : "") + ", " + std::to_string(config.size) +
            " warriors, " + std::to_string(config.rounds) + " rounds a pair, seed " + std::to_string(config.seed));
  return finishRun(kTool);
}

struct Address {
  std::string host;
  int port = 0;
};

Address parseListen(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  const auto bad = [&] { fail(toolError("--listen: '" + text + "' is not HOST:PORT with a port from 0 to 65535")); };
  if (colon == std::string::npos || colon == 0) {
    bad();
  }
  Address address;
  address.host = text.substr(0, colon);
  if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']') {
    address.host = address.host.substr(1, address.host.size() - 2);
  }
  const std::string port = text.substr(colon + 1);
  const auto [stop, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
  if (port.empty() || error != std::errc() || stop != port.data() + port.size() || address.port < 0 ||
      address.port > 65535) {
    bad();
  }
  return address;
}

int serveHill(const Options& options) {
  const Address address = parseListen(options.listen);
  // Every thread started from here on leaves SIGINT and SIGTERM to the one
  // that waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ServerOptions serverOptions;
  serverOptions.host = address.host;
  serverOptions.port = address.port;
  if (options.threads) {
    checkRange("--threads", *options.threads, 1, kMaxThreads);
  }
  serverOptions.threads = threadCount(options.threads);
  std::mutex logMutex;
  serverOptions.log = [&logMutex](const std::string& line) {
    const std::lock_guard lock(logMutex);
    printLine(std::string(kTool) + ": " + line);
  };
  {
    // The database's own limits, unless the command line changes them.
    Result<std::unique_ptr<HillStore>> store = HillStore::open(options.db);
    if (!store.ok()) {
      throw store.failure();
    }
    serverOptions.limits = store.value()->config().limits;
  }
  applyLimits(options.limits, serverOptions.limits);
  serverOptions.connections.connections =
      static_cast<std::size_t>(checkRange("--connections", options.connections, 1, 4096));
  serverOptions.connections.perAddress =
      static_cast<std::size_t>(checkRange("--per-address", options.perAddress, 1, 4096));
  serverOptions.replayCacheBytes =
      static_cast<std::uint64_t>(checkRange("--replay-cache", options.replayCache, 0, 1 << 20)) << 20;
  // One server a database: a second would evaluate the same submissions.
  Result<DatabaseLock> lock = DatabaseLock::acquire(options.db);
  if (!lock.ok()) {
    throw lock.failure();
  }
  Result<std::unique_ptr<HillServer>> server = HillServer::create(options.db, serverOptions);
  if (!server.ok()) {
    throw server.failure();
  }
  const Result<int> port = server.value()->bind();
  if (!port.ok()) {
    throw port.failure();
  }
  const bool ipv6 = address.host.find(':') != std::string::npos;
  serverOptions.log("serving " + options.db + " at http://" + (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
                    std::to_string(port.value()) + "/");
  HillServer& running = *server.value();
  std::thread waiter([&running, signals] {
    int signal = 0;
    sigwait(&signals, &signal);
    running.stop();
  });
  const bool served = running.serve();
  // The waiter ends with a signal of its own when serving ended otherwise.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  server.value().reset();
  if (!served) {
    fail(toolError("the server stopped unexpectedly"));
  }
  serverOptions.log("stopped");
  return finishRun(kTool);
}

struct Url {
  std::string origin;  // scheme://host[:port]
  std::string base;    // the path before /api/, without a trailing slash
};

Url parseUrl(const std::string& text) {
  const std::size_t scheme = text.find("://");
  if (text.rfind("http://", 0) != 0 || scheme == std::string::npos) {
    fail(toolError("--url: '" + text + "' is not an http:// address"));
  }
  const std::size_t path = text.find('/', scheme + 3);
  Url url;
  url.origin = text.substr(0, path);
  url.base = path == std::string::npos ? "" : text.substr(path);
  while (!url.base.empty() && url.base.back() == '/') {
    url.base.pop_back();
  }
  if (url.origin.size() == scheme + 3) {
    fail(toolError("--url: '" + text + "' names no host"));
  }
  return url;
}

// The refusal of a response: its status and the lines of its JSON body.
// The assembler's lines name the source as the server received it; the
// user knows it by the file's name.
std::string namingFile(const std::string& line, const std::string& file) {
  const std::string label = std::string(kSubmissionLabel) + ":";
  return file.empty() || line.rfind(label, 0) != 0 ? line : file + ":" + line.substr(label.size());
}

[[noreturn]] void failResponse(const httplib::Result& result, const Url& url, const std::string& path,
                               const std::string& file = "") {
  if (!result) {
    if (result.error() == httplib::Error::Connection) {
      fail(toolError("cannot connect to " + url.origin));
    }
    fail(toolError("no answer from " + url.origin + ": " + httplib::to_string(result.error())));
  }
  std::vector<std::string> lines{toolError("the hill answered " + std::to_string(result->status))};
  if (result->status == 404) {
    lines.back() += " for " + url.origin + path + " (is --url the hill's address?)";
  }
  const nlohmann::json body = nlohmann::json::parse(result->body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_string()) {
    lines.back() += ": " + body["error"].get<std::string>();
    if (body.contains("lines") && body["lines"].is_array()) {
      for (const auto& item : body["lines"]) {
        if (item.is_string()) {
          lines.push_back(namingFile(item.get<std::string>(), file));
        }
      }
    }
  }
  throw Failure{lines};
}

nlohmann::json jsonBody(const httplib::Result& result) {
  nlohmann::json body = nlohmann::json::parse(result->body, nullptr, false);
  if (!body.is_object()) {
    fail(toolError("the hill's answer is not JSON"));
  }
  return body;
}

int submitWarrior(const Options& options) {
  const Url url = parseUrl(options.url);
  if (options.wait < 0) {
    fail(toolError("--wait: " + std::to_string(options.wait) + " is not a number of seconds"));
  }
  const SourceText source = readSourceFile(options.file);
  if (source.error) {
    fail(options.file + ": error: " + *source.error);
  }
  httplib::Client client(url.origin);
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(60, 0);
  httplib::Headers headers;
  if (!options.token.empty()) {
    headers.emplace("Authorization", "Bearer " + options.token);
  }
  const httplib::Result posted = client.Post(url.base + "/api/submit", headers, source.text, "text/plain");
  if (!posted || posted->status != 202) {
    failResponse(posted, url, url.base + "/api/submit", options.file);
  }
  nlohmann::json queued = jsonBody(posted);
  const std::int64_t id = queued.value("submission", std::int64_t{0});
  if (queued.contains("token") && queued["token"].is_string()) {
    printLine(std::string(kTool) + ": your token, shown only this once (give it with --token from now on): " +
              queued["token"].get<std::string>());
  }
  for (const auto& warning : queued.value("warnings", nlohmann::json::array())) {
    if (warning.is_string()) {
      printErrorLine(namingFile(warning.get<std::string>(), options.file));
    }
  }
  printLine(std::string(kTool) + ": submission " + std::to_string(id) + " is waiting, number " +
            std::to_string(queued.value("position", std::int64_t{0})) + " in the queue");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.wait);
  nlohmann::json state = queued;
  while (state.value("state", std::string()) == "waiting") {
    if (std::chrono::steady_clock::now() >= deadline) {
      if (options.wait == 0) {
        return finishRun(kTool);
      }
      fail(toolError("submission " + std::to_string(id) + " is still waiting after " + std::to_string(options.wait) +
                     " seconds; see " + url.origin + url.base + "/submissions/" + std::to_string(id)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string path = url.base + "/api/submissions/" + std::to_string(id);
    const httplib::Result got = client.Get(path);
    if (!got || got->status != 200) {
      failResponse(got, url, path);
    }
    state = jsonBody(got);
  }
  const std::string name = state.value("name", std::string());
  if (state.value("state", std::string()) == "rejected") {
    throw Failure{{toolError("submission " + std::to_string(id) + " was rejected"),
                   state.value("message", nlohmann::json()).is_string() ? state["message"].get<std::string>() : ""}};
  }
  if (state["rank"].is_number()) {
    printLine(std::string(kTool) + ": " + name + " is at rank " + std::to_string(state["rank"].get<std::int64_t>()) +
              "; see " + url.origin + url.base + "/warriors/" + std::to_string(state.value("warrior", std::int64_t{0})));
  } else {
    printLine(std::string(kTool) + ": " + name + " was evaluated and is not on the hill");
  }
  return finishRun(kTool);
}

int newToken(const Options& options) {
  Result<std::unique_ptr<HillStore>> store = HillStore::open(options.db);
  if (!store.ok()) {
    throw store.failure();
  }
  const NormalName normal = normalName(options.author);
  if (!normal.name) {
    fail(toolError("--author: the name " + normal.fault));
  }
  const std::optional<std::string>& name = normal.name;
  const std::optional<std::string> token = store.value()->replaceToken(*name);
  if (!token) {
    fail(toolError("no author '" + *name + "' has submitted to " + options.db));
  }
  printLine(std::string(kTool) + ": the new token of " + *name + " (the old one no longer works): " + *token);
  return finishRun(kTool);
}

// The command's run. The database's, the server's and the client's
// libraries report some failures as exceptions.
int runCommand(const Options& options) {
  try {
    if (options.command == "init") {
      return initHill(options);
    }
    if (options.command == "serve") {
      return serveHill(options);
    }
    if (options.command == "token") {
      return newToken(options);
    }
    return submitWarrior(options);
  } catch (const std::exception& error) {
    fail(toolError(error.what()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  return runTool(kTool, [&] { return parseOptions(argc, argv); }, runCommand);
}
