// Zunhill: a king-of-the-hill server. `init` makes a hill's database,
// `serve` ranks what is submitted and serves the pages, replays and JSON,
// `submit` sends a source from a script, and the operator's commands give
// tokens, remove warriors, start a hill from a folder of warriors and copy
// the database.

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "cli_tool.h"
#include "database_lock.h"
#include "file_io.h"
#include "folder_files.h"
#include "hill_client.h"
#include "hill_evaluation.h"
#include "hill_names.h"
#include "hill_server.h"
#include "hill_settings.h"
#include "hill_store.h"
#include "hill_submission.h"
#include "hill_views.h"
#include "melee_match.h"
#include "reporter.h"
#include "rules.h"
#include "version.h"
#include "warrior.h"

namespace {

constexpr std::string_view kTool = "Zunhill";
// The numbers that each number option takes.
struct Range {
  // Both ends belong to the range: the checks refuse a value below low or above high.
  std::int64_t low = 0;
  std::int64_t high = 0;
};
constexpr Range kSizeRange{1, 1000};
constexpr Range kRoundsRange{1, 100000};
constexpr Range kThreadsRange{1, kMaxThreads};
constexpr Range kConnectionsRange{1, 4096};
// Counted in megabytes. The largest value, 1 << 20, becomes 1 << 40 bytes when serverOptions
// shifts it, which still fits 64 bits.
constexpr Range kReplayCacheRange{0, 1 << 20};
constexpr Range kMaxSourceRange{1, 16 << 20};
constexpr Range kPerMinuteRange{1, 1000000};
constexpr Range kQueueLengthRange{1, 1000000};
// The upper end, 2147483647 seconds, is about 2.1e18 nanoseconds, so adding it to the clock's
// present time in submitWarrior stays within a signed 64-bit count of nanoseconds.
constexpr Range kWaitRange{0, std::numeric_limits<std::int32_t>::max()};
constexpr Range kWarriorRange{1, std::numeric_limits<std::int64_t>::max()};
constexpr std::size_t kMaxTitleBytes = 200;

// Each command's usage, as the README gives it; the tool's help lists all.
constexpr const char* kInitUsage =
    "Zunhill init --db FILE --hill NAME --size N --rounds N --title TEXT [--seed N]\n"
    "                    [--hill-arithmetic | --c-arithmetic] [LIMITS]\n";
constexpr const char* kServeUsage =
    "Zunhill serve --db FILE [--listen HOST:PORT] [--threads N] [--connections N]\n"
    "                     [--per-address N] [--replay-cache MEGABYTES] [LIMITS]\n";
constexpr const char* kSubmitUsage = "Zunhill submit --url URL FILE [--token TOKEN] [--wait SECONDS]\n";
constexpr const char* kTokenUsage = "Zunhill token --db FILE --author NAME\n";
constexpr const char* kRemoveUsage = "Zunhill remove --db FILE --warrior ID\n";
constexpr const char* kImportUsage = "Zunhill import --db FILE DIR [--threads N]\n";
constexpr const char* kBackupUsage = "Zunhill backup --db FILE --to FILE\n";
constexpr const char* kLimitsUsage = "LIMITS: --max-source BYTES --per-minute N --queue-length N\n";

std::string toolError(std::string_view message) { return errorLine(kTool, message); }

// An empty field means that the option was not given. applyLimits then leaves the limit alone,
// which is the default for init and the database's own value for serve.
struct LimitOptions {
  std::optional<std::int64_t> maxSource;
  std::optional<std::int64_t> perMinute;
  std::optional<std::int64_t> queueLength;
};

// One struct takes the options of all commands, and some fields, such as db, threads and limits,
// are bound by several of them. This works because parseOptions accepts at most one command in a
// run.
struct Options {
  std::string command;
  std::string db;
  std::string hill;
  bool hillArithmetic = false;
  bool cArithmetic = false;
  std::int64_t size = 0;
  std::int64_t rounds = 0;
  std::string title;
  // Kept as text because seeds go up to 18446744073709551615, beyond the signed 64-bit type of the
  // other numbers; seedOption reads it.
  std::string seed;
  LimitOptions limits;
  std::string listen = "127.0.0.1:8080";
  std::optional<std::int64_t> threads;
  // The defaults come from ConnectionLimits itself, so the command line and the server cannot
  // drift apart.
  std::int64_t connections = static_cast<std::int64_t>(ConnectionLimits{}.connections);
  std::int64_t perAddress = static_cast<std::int64_t>(ConnectionLimits{}.perAddress);
  // Bytes become megabytes here, and serverOptions shifts them back by the same 20 bits.
  std::int64_t replayCache = static_cast<std::int64_t>(kDefaultReplayCacheBytes >> 20);
  std::string author;
  std::string url;
  std::string file;
  std::string token;
  std::int64_t wait = 600;
  std::int64_t warrior = 0;
  std::string folder;
  std::string to;
};

// Takes the number as text so that a caller can quote what was typed, even when it fits no integer
// type.
[[noreturn]] void outOfRange(const std::string& option, const std::string& number, Range range) {
  fail(toolError(option + ": " + number + " is not from " + std::to_string(range.low) + " to " +
                 std::to_string(range.high)));
}

// Refuses the option's number outside `range` by the number's text, as the
// command line is read: CLI11 reads a number beyond its type as the
// largest one, and that is not the number given.
CLI::Option* ranged(CLI::Option* option, Range range) {
  // The name is copied into the check below, which runs during parsing, after this function has
  // returned.
  const std::string name = option->get_name();
  option->check(CLI::Validator(
      [name, range](std::string& text) {
        std::int64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        // Only text that is a whole number to its end is judged here. For --size, 5000 is read and
        // refused as above 1000, and 99999999999999999999 is refused as out of the type's range,
        // quoted as typed. Text such as 12x stops early and is left to CLI11's own conversion.
        if (stop == end && (error == std::errc::result_out_of_range ||
                            (error == std::errc() && (value < range.low || value > range.high)))) {
          outOfRange(name, text, range);
        }
        return std::string();
      },
      ""));
  return option;
}

// Shared by init, which stores the limits in the new database, and serve, which applies them to
// its own run.
void addLimits(CLI::App& command, LimitOptions& limits) {
  ranged(command.add_option("--max-source", limits.maxSource, "Largest source taken, in bytes (default 65536)"),
         kMaxSourceRange);
  ranged(command.add_option("--per-minute", limits.perMinute,
                            "Submissions of one client address per minute (default 10)"),
         kPerMinuteRange);
  ranged(command.add_option("--queue-length", limits.queueLength, "Submissions waiting at once (default 50)"),
         kQueueLengthRange);
}

// A command of the tool, whose help shows its own usage alone.
CLI::App* addCommand(CLI::App& app, const char* name, const char* description, std::string usage) {
  CLI::App* command = app.add_subcommand(name, description);
  setUsage(*command, "Usage: " + usage);
  return command;
}

void addInit(CLI::App& app, Options& options) {
  CLI::App* init = addCommand(app, "init", "Make the database of a new hill", std::string(kInitUsage) + kLimitsUsage);
  init->add_option("--db", options.db, "The hill's database file (must not exist)")->required();
  init->add_option("--hill", options.hill, "The settings it plays by: " + hillNames())->required();
  ranged(init->add_option("--size", options.size, "Residents of the hill"), kSizeRange)->required();
  ranged(init->add_option("--rounds", options.rounds, "Rounds of each pair's match"), kRoundsRange)->required();
  init->add_option("--title", options.title, "The hill's title")->required();
  init->add_option("--seed", options.seed, "The hill's seed, 0 to 18446744073709551615 (default: drawn)");
  // Both arithmetic flags can be read together without complaint here; initConfig refuses the
  // combination.
  init->add_flag("--hill-arithmetic", options.hillArithmetic,
                 "Read sources' sums as the public hills' assembler did, 10-2*3+1 is 3 (the default of the hills' "
                 "rows)");
  init->add_flag("--c-arithmetic", options.cArithmetic,
                 "Read sources' sums as C does, 10-2*3+1 is 5 (the default of the row zunak)");
  addLimits(*init, options.limits);
}

void addServe(CLI::App& app, Options& options) {
  CLI::App* serve = addCommand(app, "serve", "Rank submissions and serve the hill's pages",
                               std::string(kServeUsage) + kLimitsUsage);
  serve->add_option("--db", options.db, "The hill's database file")->required();
  serve->add_option("--listen", options.listen, "HOST:PORT to listen on (default 127.0.0.1:8080; port 0: any free one)");
  ranged(serve->add_option("--threads", options.threads, "Threads that play the matches (default: every core)"),
         kThreadsRange);
  // The help text reads its default from options, which still holds the initial values because
  // nothing has been parsed yet. The next two options do the same.
  ranged(serve->add_option("--connections", options.connections,
                           "Connections served at once, a thread each (default " +
                               std::to_string(options.connections) + ")"),
         kConnectionsRange);
  ranged(serve->add_option("--per-address", options.perAddress,
                           "Connections of one client address that have sent a request (default " +
                               std::to_string(options.perAddress) + ")"),
         kConnectionsRange);
  ranged(serve->add_option("--replay-cache", options.replayCache,
                           "Megabytes of replay pages kept in the database (default " +
                               std::to_string(options.replayCache) + "; 0 keeps none)"),
         kReplayCacheRange);
  addLimits(*serve, options.limits);
}

void addClientAndOperatorCommands(CLI::App& app, Options& options) {
  CLI::App* submit = addCommand(app, "submit", "Submit a warrior's source to a hill", kSubmitUsage);
  submit->add_option("--url", options.url, "The hill's address, e.g. http://127.0.0.1:8080")->required();
  submit->add_option("FILE", options.file, "The RedCode source")->required();
  submit->add_option("--token", options.token, "The author's token (not needed for an author's first submission)");
  ranged(submit->add_option("--wait", options.wait, "Seconds to wait for the evaluation, 0 not to wait (default 600)"),
         kWaitRange);

  CLI::App* token = addCommand(app, "token", "Give an author a new token, which replaces the old one", kTokenUsage);
  token->add_option("--db", options.db, "The hill's database file")->required();
  token->add_option("--author", options.author, "The author, as its sources' ;author line names it")->required();

  CLI::App* remove = addCommand(app, "remove", "Take a warrior off the hill", kRemoveUsage);
  remove->add_option("--db", options.db, "The hill's database file")->required();
  ranged(remove->add_option("--warrior", options.warrior, "The warrior's number, as its page /warriors/ID shows it"),
         kWarriorRange)
      ->required();

  CLI::App* import = addCommand(app, "import", "Submit every warrior of a folder and evaluate them, in order of name",
                                kImportUsage);
  import->add_option("--db", options.db, "The hill's database file")->required();
  import->add_option("DIR", options.folder, "The folder of RedCode sources (*.red)")->required();
  // Binds the same field as serve's --threads, so checkedThreads serves both commands.
  ranged(import->add_option("--threads", options.threads, "Threads that play the matches (default: every core)"),
         kThreadsRange);

  CLI::App* backup = addCommand(app, "backup", "Copy the hill's database, also while it is served", kBackupUsage);
  backup->add_option("--db", options.db, "The hill's database file")->required();
  backup->add_option("--to", options.to, "The copy (replaced whole once the copy is complete)")->required();
}

CommandLine<Options> parseOptions(int argc, char** argv) {
  CommandLine<Options> line;
  // CLI11 keeps references to these fields and writes through them while parsing, so they must be
  // the fields of the object that is returned, and that object must exist before the options are
  // added.
  Options& options = line.options;
  CLI::App app("A king-of-the-hill server for RedCode warriors.", std::string(kTool));
  setUsage(app, std::string("Usage: ") + kInitUsage + "       " + kServeUsage + "       " + kSubmitUsage + "       " +
                    kTokenUsage + "       " + kRemoveUsage + "       " + kImportUsage + "       " + kBackupUsage +
                    kLimitsUsage);
  addVersionFlag(app);
  // Zero commands are let through so that the check further down can answer with the tool's own
  // message and the list of commands.
  app.require_subcommand(0, 1);
  addInit(app, options);
  addServe(app, options);
  addClientAndOperatorCommands(app, options);
  line.answer = parseCommandLine(app, argc, argv);
  // An answer that is already settled, such as the help or the version, returns before the check
  // for a missing command.
  if (line.answer) {
    return line;
  }
  // At most one subcommand was parsed, so the loop runs once or not at all.
  for (const CLI::App* command : app.get_subcommands()) {
    options.command = command->get_name();
  }
  if (options.command.empty()) {
    throw commandLineFailure(kTool, "give a command: init, serve, submit, token, remove, import or backup");
  }
  return line;
}

// The number as read, once more within its range (a number that CLI11
// takes in a form the check above does not read, such as +5).
std::int64_t checkRange(const char* option, std::int64_t value, Range range) {
  if (value < range.low || value > range.high) {
    outOfRange(option, std::to_string(value), range);
  }
  return value;
}

// Unwraps a result or throws its failure, so that a command can be written as a plain sequence of
// steps. Stores, locks and servers held by the caller are released as the exception passes.
template <typename T>
T valueOf(Result<T> result) {
  if (!result.ok()) {
    throw result.failure();
  }
  return std::move(result.value());
}

// Changes just the limits that were given, so limits must already hold the values to fall back on.
void applyLimits(const LimitOptions& given, HillLimits& limits) {
  if (given.maxSource) {
    limits.maxSourceBytes = static_cast<std::size_t>(checkRange("--max-source", *given.maxSource, kMaxSourceRange));
  }
  if (given.perMinute) {
    limits.perMinute = static_cast<std::uint32_t>(checkRange("--per-minute", *given.perMinute, kPerMinuteRange));
  }
  if (given.queueLength) {
    limits.queueLength = static_cast<std::uint32_t>(checkRange("--queue-length", *given.queueLength, kQueueLengthRange));
  }
}

// The title as the pages and the terminal will show it: printable text
// only, so that it carries no escape sequence to an operator's terminal.
std::string checkedTitle(const std::string& given) {
  const NormalName title = normalName(given);
  if (!title.name) {
    fail(toolError("--title: the title " + title.fault));
  }
  // The length is checked after normalising, since that is the text which gets stored. It counts
  // bytes, so 100 letters of two bytes each fill the limit.
  if (title.name->size() > kMaxTitleBytes) {
    fail(toolError("--title: give a title of 1 to " + std::to_string(kMaxTitleBytes) + " bytes"));
  }
  return *title.name;
}

HillConfig initConfig(const Options& options) {
  HillConfig config;
  // Comes first because the later checks depend on the row's settings; a name that is no row ends
  // here.
  const PlaySettings rules = valueOf(hillRules(options.hill));
  if (options.hillArithmetic && options.cArithmetic) {
    fail(toolError("--hill-arithmetic and --c-arithmetic: give one reading of sums"));
  }
  config.hill = options.hill;
  // A flag wins over the row. Without flags the row's own arithmetic decides; --hill-arithmetic
  // gives true and --c-arithmetic gives false whatever the row says.
  config.hillArithmetic =
      options.hillArithmetic || (!options.cArithmetic && rules.settings.arithmetic == Arithmetic::hills);
  config.size = static_cast<std::uint32_t>(checkRange("--size", options.size, kSizeRange));
  // A battle of many warriors holds the residents and the newcomer.
  if (rules.settings.ruleSet == RuleSet::multiWarrior) {
    // The size must stay below kMostWarriors to leave one place for the newcomer, which is why the
    // message names kMostWarriors - 1 as the most residents.
    if (config.size >= rules::kMostWarriors) {
      fail(toolError("--size: a battle takes at most " + std::to_string(rules::kMostWarriors) +
                     " warriors, so the " + options.hill + " hill holds at most " +
                     std::to_string(rules::kMostWarriors - 1) + " residents, not " + std::to_string(config.size)));
    }
    // Tested with the full battle in mind: a hill of 10 residents is checked as a battle of 11.
    if (const auto fault = meleeSettingsFault(rules.settings, config.size + 1)) {
      fail(toolError(*fault));
    }
  }
  config.rounds = static_cast<std::int32_t>(checkRange("--rounds", options.rounds, kRoundsRange));
  config.title = checkedTitle(options.title);
  config.seed = seedOption(kTool, options.seed);
  applyLimits(options.limits, config.limits);
  return config;
}

int initHill(const Options& options) {
  const HillConfig config = initConfig(options);
  // The returned store is not kept, so it is released at the end of this statement; what matters
  // is that creation succeeded.
  valueOf(HillStore::create(options.db, config));
  // findHill can be dereferenced in this message because initConfig has already refused a name
  // that is no row.
  printLine(std::string(kTool) + ": made hill '" + config.title + "' in " + options.db + ": settings " + config.hill +
            (config.hillArithmetic ? " with the hills' arithmetic" : "") + ", " + std::to_string(config.size) +
            " warriors, " + std::to_string(config.rounds) +
            (findHill(config.hill)->ruleSet == RuleSet::multiWarrior ? " rounds a battle" : " rounds a pair") +
            ", seed " + std::to_string(config.seed));
  return finishRun(kTool);
}

// The hill's database, opened and checked whole: a damaged one is refused
// before it serves or is copied.
std::unique_ptr<HillStore> openChecked(const std::string& path) {
  std::unique_ptr<HillStore> store = valueOf(HillStore::open(path));
  const std::vector<std::string> damage = store->damage();
  // The message shows the first damage found, followed by the advice on restoring.
  if (!damage.empty()) {
    fail({path + ": error: the database is damaged: " + damage.front(), kRestoreAdvice});
  }
  return store;
}

struct Address {
  std::string host;
  int port = 0;
};

Address parseListen(const std::string& text) {
  // The last colon separates the port, so the colons within an IPv6 address do no harm:
  // "[::1]:8080" gives the host "[::1]" and the port "8080".
  const std::size_t colon = text.rfind(':');
  // Does not return, since fail throws; the code after a call to it can rely on the condition that
  // was tested.
  const auto bad = [&] { fail(toolError("--listen: '" + text + "' is not HOST:PORT with a port from 0 to 65535")); };
  if (colon == std::string::npos || colon == 0) {
    bad();
  }
  Address address;
  address.host = text.substr(0, colon);
  // The brackets belong to the written form and are taken off, so "[::1]" becomes "::1". serveHill
  // puts them back when it prints the address.
  if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']') {
    address.host = address.host.substr(1, address.host.size() - 2);
  }
  const std::string port = text.substr(colon + 1);
  // The whole text after the colon must be digits that fit. "80x" stops early, an empty port has
  // nothing to read, and 70000 is read but lies above 65535.
  const auto [stop, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
  if (port.empty() || error != std::errc() || stop != port.data() + port.size() || address.port < 0 ||
      address.port > 65535) {
    bad();
  }
  return address;
}

// Without --threads there is no range to check, and threadCount receives the empty option and
// chooses the number.
unsigned checkedThreads(const Options& options) {
  if (options.threads) {
    checkRange("--threads", *options.threads, kThreadsRange);
  }
  return threadCount(options.threads);
}

ServerOptions serverOptions(const Options& options, const Address& address, const HillLimits& stored) {
  ServerOptions server;
  server.host = address.host;
  server.port = address.port;
  server.threads = checkedThreads(options);
  // The database's own limits, unless the command line changes them.
  server.limits = stored;
  applyLimits(options.limits, server.limits);
  server.connections.connections = static_cast<std::size_t>(checkRange("--connections", options.connections, kConnectionsRange));
  server.connections.perAddress = static_cast<std::size_t>(checkRange("--per-address", options.perAddress, kConnectionsRange));
  server.replayCacheBytes =
      static_cast<std::uint64_t>(checkRange("--replay-cache", options.replayCache, kReplayCacheRange)) << 20;
  return server;
}

// Every thread started from here on leaves SIGINT and SIGTERM to the one
// that waits for them.
sigset_t blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The mask applies to the calling thread and is inherited by threads it starts later, so this
  // must run before the server makes its own. A signal that arrives during startup stays pending
  // until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Serves until SIGINT or SIGTERM; false when serving ended otherwise.
bool serveUntilSignal(HillServer& server, sigset_t signals) {
  // sigwait takes the signal in an ordinary thread, so stop() runs as normal code and is free of
  // the limits on signal handlers. The signal set is copied in, while the server is held by
  // reference.
  std::thread waiter([&server, signals] {
    int signal = 0;
    sigwait(&signals, &signal);
    server.stop();
  });
  const bool served = server.serve();
  // The waiter ends with a signal of its own when serving ended otherwise.
  pthread_kill(waiter.native_handle(), SIGTERM);
  // The waiter uses the server by reference, so it must have ended before the caller destroys the
  // server.
  waiter.join();
  return served;
}

int serveHill(const Options& options) {
  // A malformed address is refused before the database is opened.
  const Address address = parseListen(options.listen);
  const sigset_t signals = blockStopSignals();
  // The store opened here is a temporary: it lends its limits, which serverOptions copies, and is
  // gone before the lock is taken and the server opens the database for itself.
  ServerOptions server = serverOptions(options, address, openChecked(options.db)->config().limits);
  // Declared before the server that logs through it, so it is destroyed after that server. The
  // mutex keeps lines from different threads whole.
  std::mutex logMutex;
  server.log = [&logMutex](const std::string& line) {
    const std::lock_guard lock(logMutex);
    printLine(std::string(kTool) + ": " + line);
  };
  // One server a database: a second would evaluate the same submissions.
  const DatabaseLock lock = valueOf(DatabaseLock::acquire(options.db));
  std::unique_ptr<HillServer> running = valueOf(HillServer::create(options.db, server));
  // The port printed is the one that bind returns, because --listen may ask for port 0 and leave
  // the choice to the system.
  const int port = valueOf(running->bind());
  const bool ipv6 = address.host.find(':') != std::string::npos;
  server.log("serving " + options.db + " at http://" + (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
             std::to_string(port) + "/");
  const bool served = serveUntilSignal(*running, signals);
  // Destroys the server before "stopped" is printed, so that line is true when it appears. On this
  // path the database lock is still held and is released when the function returns.
  running.reset();
  if (!served) {
    fail(toolError("the server stopped unexpectedly"));
  }
  server.log("stopped");
  return finishRun(kTool);
}

// What became of an evaluated submission, in one line.
std::string outcomeLine(const nlohmann::json& state, const HillUrl& url) {
  const std::string name = state.value("name", std::string());
  // The link joins the origin and the base path, so a hill that is served below a path gets
  // correct addresses too.
  const std::string warrior = url.origin + url.base + "/warriors/" + std::to_string(state.value("warrior", std::int64_t{0}));
  if (state["rank"].is_number()) {
    return std::string(kTool) + ": " + name + " is at rank " + std::to_string(state["rank"].get<std::int64_t>()) +
           "; see " + warrior;
  }
  std::string line = std::string(kTool) + ": " + name + " was evaluated and is not on the hill";
  // The score is told only when the server sent a numeric would_be_rank; otherwise the line just
  // says that the warrior is not on the hill.
  if (state.contains("would_be_rank") && state["would_be_rank"].is_number()) {
    char per100[32];
    std::snprintf(per100, sizeof per100, "%.2f", state.value("score_per_100_rounds", 0.0));
    line += ": it scored " + std::to_string(state.value("score", std::int64_t{0})) + " (" + per100 +
            " per 100 rounds), which ranked it " + std::to_string(state["would_be_rank"].get<std::int64_t>()) +
            ", and was pushed off at once";
  }
  return line + "; see " + warrior;
}

int submitWarrior(const Options& options) {
  // The URL, the wait and the source file are all checked before anything is sent, so a mistake in
  // them leaves no submission behind.
  HillClient client(valueOf(parseHillUrl(options.url)));
  checkRange("--wait", options.wait, kWaitRange);
  const SourceText source = readSourceFile(options.file);
  if (source.error) {
    fail(options.file + ": error: " + *source.error);
  }
  const nlohmann::json queued = valueOf(client.submit(source.text, options.token, options.file));
  const std::int64_t id = queued.value("submission", std::int64_t{0});
  // Printed before the wait begins, because the token is shown just once and a later timeout or
  // rejection ends the command with a failure.
  if (queued.contains("token") && queued["token"].is_string()) {
    printLine(std::string(kTool) + ": your token, shown only this once (give it with --token from now on): " +
              queued["token"].get<std::string>());
  }
  for (const auto& warning : queued.value("warnings", nlohmann::json::array())) {
    if (warning.is_string()) {
      // The message is rewritten to name the file that the user gave.
      printErrorLine(namingFile(warning.get<std::string>(), options.file));
    }
  }
  printLine(std::string(kTool) + ": submission " + std::to_string(id) + " is waiting, number " +
            std::to_string(queued.value("position", std::int64_t{0})) + " in the queue");
  // With --wait 0 the command succeeds as soon as the source is queued, and its outcome is not
  // reported.
  if (options.wait == 0) {
    return finishRun(kTool);
  }
  const nlohmann::json state =
      valueOf(client.waitForEvaluation(queued, std::chrono::steady_clock::now() + std::chrono::seconds(options.wait)));
  const std::string outcome = state.value("state", std::string());
  // Running out of time is a failure of this command alone. Nothing is withdrawn, and the address
  // in the message shows the outcome later.
  if (outcome == "waiting") {
    fail(toolError("submission " + std::to_string(id) + " is still waiting after " + std::to_string(options.wait) +
                   " seconds; see " + client.url().origin + client.url().base + "/submissions/" + std::to_string(id)));
  }
  if (outcome == "rejected") {
    // The second line is the server's message when it is a string. The default for a missing key
    // is a JSON null, which fails the is_string test and gives an empty line instead.
    throw Failure{{toolError("submission " + std::to_string(id) + " was rejected"),
                   state.value("message", nlohmann::json()).is_string() ? state["message"].get<std::string>() : ""}};
  }
  printLine(outcomeLine(state, client.url()));
  return finishRun(kTool);
}

int newToken(const Options& options) {
  std::unique_ptr<HillStore> store = openChecked(options.db);
  // The author is looked up by the normalised name, so a different spelling that normalises to the
  // same text finds the same author.
  const NormalName normal = normalName(options.author);
  if (!normal.name) {
    fail(toolError("--author: the name " + normal.fault));
  }
  // Nothing comes back for an author the database does not know. Otherwise the old token has been
  // replaced by now, and the line printed below is where the operator gets the new one.
  const std::optional<std::string> token = store->replaceToken(*normal.name);
  if (!token) {
    fail(toolError("no author '" + *normal.name + "' has submitted to " + options.db));
  }
  printLine(std::string(kTool) + ": the new token of " + *normal.name + " (the old one no longer works): " + *token);
  return finishRun(kTool);
}

int removeWarrior(const Options& options) {
  std::unique_ptr<HillStore> store = openChecked(options.db);
  // Empty when the number is not that of a present resident, which includes warriors that have
  // already left the hill.
  const std::optional<Removal> removal = store->removeResident(options.warrior);
  if (!removal) {
    fail(toolError("--warrior: " + std::to_string(options.warrior) + " is no resident of " + options.db));
  }
  printLine(std::string(kTool) + ": removed warrior " + std::to_string(removal->warrior.id) + ", " +
            removal->warrior.name + " by " + removal->warrior.author + ", from rank " +
            std::to_string(removal->rank) + "; " + std::to_string(removal->residents) + " residents stay");
  return finishRun(kTool);
}

// The folder's sources, each checked as the server checks a submission;
// nothing is queued unless all are taken.
std::vector<CheckedSource> importedSources(const std::vector<std::string>& files, const HillStore& store,
                                           const PlaySettings& rules, std::vector<std::string>& texts) {
  std::vector<CheckedSource> sources;
  // Faults are gathered over all files, so one run shows the operator everything that needs
  // mending.
  std::vector<std::string> faults;
  for (const std::string& file : files) {
    const SourceText source = readSourceFile(file);
    if (source.error) {
      faults.push_back(file + ": error: " + *source.error);
      continue;
    }
    SourceCheck check = checkSource(source.text, rules, store.config().limits.maxSourceBytes);
    if (!check.source) {
      // The assembler's lines name the file already; the others get its name.
      for (const std::string& line : check.refusal.lines) {
        const std::string named = namingFile(line, file);
        // namingFile leaves a line unchanged when there is no name in it to replace; such a line
        // gets the file's name as a prefix, and the others are already complete.
        faults.push_back(named != line ? named : file + ": error: " + line);
      }
      continue;
    }
    // sources and texts grow together, so the same index means the same file in both.
    sources.push_back(std::move(*check.source));
    texts.push_back(source.text);
  }
  if (!faults.empty()) {
    faults.push_back(toolError("nothing imported: mend or move the sources above"));
    fail(faults);
  }
  return sources;
}

int importFolder(const Options& options) {
  // Threads are checked first, so a bad number fails before the database is opened.
  const unsigned threads = checkedThreads(options);
  std::unique_ptr<HillStore> store = openChecked(options.db);
  // No server evaluates meanwhile: the import evaluates the queue itself.
  const DatabaseLock lock = valueOf(DatabaseLock::acquire(options.db));
  auto rules = valueOf(hillRules(store->config().hill));
  // The hill's stored choice replaces the row's default, because init may have been given an
  // arithmetic flag. Without this line the sources could be read differently from the way the hill
  // was set up.
  rules.hillArithmetic = store->config().hillArithmetic;
  const std::vector<std::string> files = valueOf(folderFiles(options.folder, {kSourceFileSuffix}));
  if (files.empty()) {
    fail(options.folder + ": error: holds no warrior (*.red)");
  }
  std::vector<std::string> texts;
  const std::vector<CheckedSource> sources = importedSources(files, *store, rules, texts);
  // importedSources fails unless all files were taken, so sources, texts and files have the same
  // length here and index i names one warrior in all three.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Warrior& warrior = sources[i].warrior;
    const Queued queued = store->enqueue({warrior.author, warrior.name, texts[i], std::nullopt,
                                          std::numeric_limits<std::uint32_t>::max(), sources[i].warnings, true});
    if (queued.fault != Queued::Fault::None) {
      fail(toolError(files[i] + ": cannot be queued"));
    }
  }
  // Runs until evaluateNext finds nothing more. It is given the store and not a list of this
  // import's submissions, so earlier ones still waiting are evaluated and reported too.
  while (const std::optional<EvaluationReport> report = evaluateNext(*store, rules, threads)) {
    const SubmissionRow& submission = report->submission;
    std::string line = std::string(kTool) + ": submission " + std::to_string(submission.id) + ", " +
                       submission.name + " by " + submission.author;
    // The order of the cases matters: a rejected submission has no result to show, and a rank
    // means that the warrior is on the hill. Only without both is gatherSubmission asked for the
    // score at push-off. It gets the row as stored after the evaluation, or the report's copy if
    // the store returns none, and 0 because nothing is being evaluated.
    if (report->rejected) {
      line += ", was rejected: " + report->message;
    } else if (report->result.rank) {
      line += ", entered at rank " + std::to_string(*report->result.rank) + " of " +
              std::to_string(report->result.residents);
    } else if (const std::optional<PushedOffAtOnce> off =
                   gatherSubmission(*store, store->config(), store->submission(submission.id).value_or(submission), 0)
                       .pushedOffAtOnce) {
      line += ", was pushed off at once: it scored " + std::to_string(off->score.points) + " (" +
              per100Text(off->score, 2) + " per 100 rounds), which ranked it " + std::to_string(off->rank);
    } else {
      line += ", did not stay on the hill";
    }
    printLine(line);
  }
  // Counts the sources taken from the folder, whatever became of them in the evaluation.
  printLine(std::string(kTool) + ": imported " + std::to_string(sources.size()) + " warriors from " + options.folder +
            "; give their authors tokens with Zunhill token");
  return finishRun(kTool);
}

int backupHill(const Options& options) {
  // The database is checked before the copy is made, so a damaged one does not replace an earlier
  // good backup.
  std::unique_ptr<HillStore> store = openChecked(options.db);
  valueOf(store->backup(options.to));
  printLine(std::string(kTool) + ": copied " + options.db + " to " + options.to);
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
    if (options.command == "remove") {
      return removeWarrior(options);
    }
    if (options.command == "import") {
      return importFolder(options);
    }
    if (options.command == "backup") {
      return backupHill(options);
    }
    // parseOptions requires a command and the other six are handled above, so submit is the one
    // left.
    return submitWarrior(options);
  } catch (const SQLite::Exception& error) {
    // SQLite::Exception derives from std::exception, so its handler must come first for corruption
    // to get its own message with the advice on restoring.
    if (error.getErrorCode() == SQLITE_CORRUPT) {
      fail({options.db + ": error: the database is damaged: " + error.what(), kRestoreAdvice});
    }
    fail(toolError(error.what()));
  } catch (const std::exception& error) {
    fail(toolError(error.what()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Parsing is passed as a function rather than done here, so runTool is in charge when a bad
  // command line throws.
  return runTool(kTool, [&] { return parseOptions(argc, argv); }, runCommand);
}
