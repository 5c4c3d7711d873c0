/*
 * Turns a command line into option values, a text to print or a thrown Failure, and supplies the
 * values behind --seed and --threads. parseCommandLine adds range checks to the options that `app`
 * already holds and then parses, so options and subcommands must be added before it is called. The
 * seed and thread functions work on values already parsed: checkThreadsOption has to run before
 * threadCount, which casts without looking.
 */
#include "cli_tool.h"

#include <sys/random.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <type_traits>
#include <utility>

#include "version.h"

namespace {

// Overrides only the usage part of the help; the option list still comes from CLI11's own
// formatter.
class UsageFormatter : public CLI::Formatter {
 public:
  explicit UsageFormatter(std::string usage) : usage_(std::move(usage)) {}

  std::string make_usage(const CLI::App*, std::string) const override { return usage_; }

 private:
  std::string usage_;
};

std::string versionText(std::string_view tool) { return std::string(tool) + " " + std::string(kVersion); }

// Refuses a whole number too large for the option's type, which CLI11 would
// otherwise take as the type's largest (or smallest) value.
template <typename Number>
CLI::Validator numberInRange() {
  // The empty description adds nothing to the option's type in the help. An empty result means
  // accepted, and the text itself is left unchanged.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const bool negative = !text.empty() && text[0] == '-';
        const std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        if (start == text.size() ||
            !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
          return {};  // not a plain number: CLI11 judges it
        }
        Number value{};
        // std::from_chars takes a minus but no plus, so a leading plus is stepped over.
        const char* first = text.data() + (text[0] == '+' ? 1 : 0);
        const auto [stop, error] = std::from_chars(first, text.data() + text.size(), value);
        // For an unsigned type, "-5" is an invalid argument to from_chars rather than out of
        // range, so the sign is tested separately; "-0" passes. For a signed 64-bit type,
        // 9223372036854775808 is one too many and is refused.
        if (error != std::errc::result_out_of_range && !(negative && std::is_unsigned_v<Number> && text != "-0")) {
          return {};
        }
        return text + " is out of range: a number from " + std::to_string(std::numeric_limits<Number>::min()) +
               " to " + std::to_string(std::numeric_limits<Number>::max());
      },
      "", "number in range");
}

// Gives every whole-number option of `app` and its subcommands the check.
void checkNumberRanges(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    if (option->get_type_name() == "INT") {
      option->check(numberInRange<std::int64_t>());
    } else if (option->get_type_name() == "UINT") {
      option->check(numberInRange<std::uint64_t>());
    }
  }
  // The filter accepts every subcommand defined. Without it CLI11 returns those already parsed,
  // and none are before parsing.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    checkNumberRanges(*command);
  }
}

}  // namespace

Failure commandLineFailure(std::string_view tool, std::string_view message) {
  return Failure{{errorLine(tool, message), "Run with --help for more information."}};
}

void setUsage(CLI::App& app, std::string usage) { app.formatter(std::make_shared<UsageFormatter>(std::move(usage))); }

void addVersionFlag(CLI::App& app) { app.set_version_flag("--version", versionText(app.get_name())); }

std::optional<std::string> parseCommandLine(CLI::App& app, int argc, const char* const* argv) {
  checkNumberRanges(app);
  try {
    // CLI11 signals --help and --version by throwing types derived from ParseError, so their
    // handlers must precede the general one, which would report them as errors.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return app.help();
  } catch (const CLI::CallForVersion&) {
    return versionText(app.get_name()) + "\n";
  } catch (const CLI::ParseError& error) {
    throw commandLineFailure(app.get_name(), error.what());
  }
  return std::nullopt;
}

std::uint64_t drawnSeed() {
  // From the system's generator: std::random_device would first probe the
  // processor for its own instructions, which costs a virtual machine more
  // than the rest of a short run's set-up.
  std::uint64_t seed = 0;
  // A failed or short read falls through to std::random_device, whose two 32-bit draws fill the
  // high and low halves.
  if (::getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed)) {
    return seed;
  }
  std::random_device source;
  const std::uint64_t high = source();
  return (high << 32) | source();
}

std::uint64_t seedOption(std::string_view tool, const std::string& text) {
  if (text.empty()) {
    return drawnSeed();
  }
  std::uint64_t seed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, seed);
  // Both tests are needed: "12x" converts to 12 without an error but stops at the x, while 2^64 is
  // consumed whole and fails by its range.
  if (error != std::errc() || stop != end) {
    fail(errorLine(tool, "--seed: '" + text + "' is not a number from 0 to " +
                             std::to_string(std::numeric_limits<std::uint64_t>::max())));
  }
  return seed;
}

void checkThreadsOption(std::string_view tool, std::optional<std::int64_t> threads) {
  if (threads && (*threads < 1 || *threads > kMaxThreads)) {
    fail(errorLine(tool, "--threads: " + std::to_string(*threads) + " is not a number of threads from 1 to " +
                             std::to_string(kMaxThreads)));
  }
}

unsigned threadCount(std::optional<std::int64_t> threads) {
  // hardware_concurrency may return 0 when the count is unknown, so at least one thread is used.
  return threads ? static_cast<unsigned>(*threads) : std::max(1u, std::thread::hardware_concurrency());
}
