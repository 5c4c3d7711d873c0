/*
 * Checks the command-line layer the tools share: parsing with its help and version answers, the
 * limits on seeds and threads, and the wrapper that turns a tool's outcome into an exit status and
 * output. Failures travel as exceptions, so parse() and refusal() catch them and hand back values
 * that a test can compare. runWith() does the same for a whole run, capturing both output streams
 * around runTool.
 */
#include "cli_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "version.h"

namespace {

constexpr const char* kUsage = "Usage: Tool [--count N] FILE\n";

// With neither `answer` nor `failure` set, the command line was accepted and the tool would go on
// to run.
struct Parsed {
  std::optional<std::string> answer;
  std::optional<Failure> failure;
  int count = 0;
};

// Parses `words` with an app of one option, as the tools set theirs up.
Parsed parse(std::vector<std::string> words) {
  CLI::App app("Does a thing.", "Tool");
  setUsage(app, kUsage);
  Parsed parsed;
  app.add_option("--count", parsed.count, "How many times");
  addVersionFlag(app);
  // A C-style argv starts with the program's name. Without it, the first real word would be taken
  // for that name and not parsed.
  words.insert(words.begin(), "Tool");
  // These pointers lead into the strings of `words`, so the vector must be complete before they
  // are taken and stay unchanged until parsing is over.
  std::vector<const char*> argv;
  for (const std::string& word : words) {
    argv.push_back(word.c_str());
  }
  try {
    parsed.answer = parseCommandLine(app, static_cast<int>(argv.size()), argv.data());
  } catch (const Failure& failure) {
    parsed.failure = failure;
  }
  return parsed;
}

TEST(CliToolTest, AnswersHelpAndVersionAndRefusesWithTheHint) {
  const Parsed help = parse({"--help"});
  ASSERT_TRUE(help.answer);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.answer->rfind(std::string("Does a thing.\n") + kUsage, 0), 0u) << *help.answer;
  EXPECT_LT(help.answer->find("--count"), help.answer->find("--version")) << *help.answer;

  const Parsed version = parse({"--count", "2", "--version"});
  EXPECT_EQ(version.answer, "Tool " + std::string(kVersion) + "\n");

  const Parsed run = parse({"--count", "3"});
  EXPECT_FALSE(run.answer);
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(run.count, 3);

  // An unknown option and a value that does not convert to an int are refused in the same form:
  // the error line, then the hint.
  for (const auto& words : {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--count", "x"}}) {
    const Parsed refused = parse(words);
    ASSERT_TRUE(refused.failure) << words.front();
    ASSERT_EQ(refused.failure->lines.size(), 2u);
    EXPECT_EQ(refused.failure->lines[0].rfind("Tool: error: ", 0), 0u) << refused.failure->lines[0];
    EXPECT_EQ(refused.failure->lines[1], "Run with --help for more information.");
  }
  EXPECT_EQ(parse({"--bogus"}).failure->lines[0], "Tool: error: The following argument was not expected: --bogus");
}

// The Failure's lines that `check` throws; none when it throws nothing.
template <typename Check>
std::vector<std::string> refusal(Check check) {
  try {
    check();
  } catch (const Failure& failure) {
    return failure.lines;
  }
  return {};
}

TEST(CliToolTest, SeedsAreWholeNumbersOf64Bits) {
  EXPECT_EQ(seedOption("Tool", "0"), 0u);
  EXPECT_EQ(seedOption("Tool", "18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(seedOption("Tool", "007"), 7u);
  // The first text is 2^64, one more than the largest seed. Signs, blanks and trailing letters are
  // refused as well, while leading zeros, as in 007 above, are accepted.
  for (const char* text : {"18446744073709551616", "-1", "+1", " 1", "1 ", "1x", "x"}) {
    EXPECT_EQ(refusal([&] { seedOption("Tool", text); }),
              std::vector<std::string>{"Tool: error: --seed: '" + std::string(text) +
                                       "' is not a number from 0 to 18446744073709551615"});
  }
}

TEST(CliToolTest, ThreadsAreFromOneTo4096) {
  // Leaving the option out is accepted just as both ends of the range are.
  for (const std::optional<std::int64_t> threads : {std::optional<std::int64_t>{}, {1}, {4096}}) {
    EXPECT_EQ(refusal([&] { checkThreadsOption("Tool", threads); }), std::vector<std::string>{});
  }
  for (const std::int64_t threads : {0, -1, 4097}) {
    EXPECT_EQ(refusal([&] { checkThreadsOption("Tool", threads); }),
              std::vector<std::string>{"Tool: error: --threads: " + std::to_string(threads) +
                                       " is not a number of threads from 1 to 4096"});
  }
  EXPECT_EQ(threadCount(7), 7u);
  // With no number requested, the test fixes only the lower bound, so it does not depend on the
  // machine.
  EXPECT_GE(threadCount(std::nullopt), 1u);
}

// Selects how the body in runWith() ends. `fails` is tested before `throws`, and `status` matters
// only when both are false.
struct Options {
  int status = 0;
  bool fails = false;
  bool throws = false;
};

// runTool's exit status and what it wrote, for a command line read as
// `line`.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Both captures must start before runTool writes anything. Fetching a captured text also ends that
// capture, so each stream is fetched once, after the run.
ToolRun runWith(const CommandLine<Options>& line) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = runTool("Tool", [&] { return line; }, [](const Options& options) {
    if (options.fails) {
      fail(std::vector<std::string>{"Tool: error: it broke", "and why"});
    }
    if (options.throws) {
      throw std::filesystem::filesystem_error("status", "l1.red", std::make_error_code(std::errc::too_many_symbolic_link_levels));
    }
    printText("ran\n");
    return options.status;
  });
  std::string out = testing::internal::GetCapturedStdout();
  return {status, std::move(out), testing::internal::GetCapturedStderr()};
}

TEST(CliToolTest, RunToolPrintsTheAnswerOrRunsAndReportsAFailure) {
  // The output is the answer alone, without "ran", so the body was not called.
  const ToolRun answered = runWith({Options{}, "Tool 1.0\n"});
  EXPECT_EQ(answered.status, 0);
  EXPECT_EQ(answered.out, "Tool 1.0\n");
  EXPECT_EQ(answered.err, "");

  // A status returned by the body comes through unchanged, here 130, and is not reduced to 0 or 1.
  const ToolRun ran = runWith({Options{130, false}, std::nullopt});
  EXPECT_EQ(ran.status, 130);
  EXPECT_EQ(ran.out, "ran\n");

  const ToolRun failed = runWith({Options{0, true}, std::nullopt});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "Tool: error: it broke\nand why\n");

  // Any other exception is reported too, never left to abort the tool.
  const ToolRun thrown = runWith({Options{0, false, true}, std::nullopt});
  EXPECT_EQ(thrown.status, 1);
  EXPECT_EQ(thrown.out, "");
  EXPECT_EQ(thrown.err.rfind("Tool: error: ", 0), 0u) << thrown.err;
  EXPECT_NE(thrown.err.find("l1.red"), std::string::npos) << thrown.err;
}

}  // namespace
