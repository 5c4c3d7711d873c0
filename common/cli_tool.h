#pragma once

// The command line and the main layer of the tools that read their options
// with CLI11 (Zuntour, Zunopt, Zunwatch, Zunhill): their help, --version,
// the refusal of a command line, the values that --seed and --threads take,
// and what main does with a failure. Only a tool's main layer uses these.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "reporter.h"

// A refusal of the command line: "TOOL: error: MESSAGE", then the line that
// points to --help.
Failure commandLineFailure(std::string_view tool, std::string_view message);

// Gives `app` the usage lines of the README, `usage` (each line ending in a
// newline), in place of the ones CLI11 would make up; CLI11's list of
// options follows them in the help.
void setUsage(CLI::App& app, std::string usage);

// Adds --version to `app`, which answers "TOOL VERSION" with the app's name
// as TOOL. The help lists it among the options where it is added.
void addVersionFlag(CLI::App& app);

// Reads the command line into the values that `app`'s options are bound to.
// Returns the text that --help or --version asks to be printed, or nothing
// when the tool is to run. A command line that CLI11 refuses throws its
// commandLineFailure, with CLI11's message.
std::optional<std::string> parseCommandLine(CLI::App& app, int argc, const char* const* argv);

// A seed drawn from the system's random source.
std::uint64_t drawnSeed();
// The seed of a run: --seed TEXT, a number from 0 to 2^64 - 1, or one drawn
// when TEXT is empty. Another TEXT throws a Failure: "TOOL: error: --seed:
// 'TEXT' is not a number from 0 to 18446744073709551615".
std::uint64_t seedOption(std::string_view tool, const std::string& text);

// The most worker threads that --threads takes.
inline constexpr std::int64_t kMaxThreads = 4096;
// Refuses --threads N outside 1 to kMaxThreads with a Failure: "TOOL: error:
// --threads: N is not a number of threads from 1 to 4096".
void checkThreadsOption(std::string_view tool, std::optional<std::int64_t> threads);
// The worker threads of a run: --threads N (checked), or one for each core.
unsigned threadCount(std::optional<std::int64_t> threads);

// What a tool's command line asks for: the text of --help or --version,
// else a run with the options.
template <typename Options>
struct CommandLine {
  Options options;
  std::optional<std::string> answer;
};

// Ends the run with the failure's lines: they are thrown on their way to
// runTool, which reports them, so that unwinding on the way removes the
// temporary files of outputs that will not be written.
[[noreturn]] inline void fail(const std::vector<std::string>& lines) { throw Failure{lines}; }
[[noreturn]] inline void fail(const std::string& line) { fail(std::vector<std::string>{line}); }

// The whole of the main of tool `tool`: prepares the standard streams, reads
// the command line with `read` (a CommandLine), prints its answer or runs
// `run` on its options and returns the exit status. A Failure thrown on the
// way (see fail) is written to standard error and ends the run with exit
// status 1; so does any other exception, as "TOOL: error: WHAT" (or "out of
// memory"), which never ends a tool as an abort.
template <typename Read, typename Run>
int runTool(std::string_view tool, Read read, Run run) {
  prepareStandardStreams();
  try {
    const auto line = read();
    if (line.answer) {
      printText(*line.answer);
      return finishRun(tool);
    }
    return run(line.options);
  } catch (const Failure& failure) {
    return failedRun(failure);
  } catch (const std::bad_alloc&) {
    return failedRun(Failure{{errorLine(tool, "out of memory")}});
  } catch (const std::exception& error) {
    return failedRun(Failure{{errorLine(tool, error.what())}});
  }
}
