// Runs the built Zuntour on the sample programs and on broken inputs, and
// compares its whole output, its files and its exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/object_file_writer.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so each test has its own dir_ and nothing
// one test writes there is seen by another. Tests name files relative to that directory, both as
// program arguments and when they read results back through dir_.
class ZuntourTest : public ::testing::Test {
 protected:
  // Copies rather than points at the samples, so arguments and expected messages can use bare
  // names such as bomber.red. These four files are also part of what filesInDir() returns, so a
  // new sample added here changes the list expected by the bad input test. A failed copy throws,
  // which fails the test before its body runs.
  void SetUp() override {
    for (const char* name : {"bomber", "runner", "scanner", "sitter"}) {
      fs::copy_file(fs::path(SAMPLES_DIR) / (std::string(name) + ".red"), dir_ / (std::string(name) + ".red"));
    }
  }

  ProcessResult run(const std::vector<std::string>& arguments) { return runProcess(ZUNTOUR_PATH, arguments, dir_.path()); }

  // Standard output with the timing at the end of its last line cut off,
  // after checking that it is there.
  static std::string withoutTiming(const std::string& out) {
    // Being static, the pattern is compiled once. Its leading space and trailing newline belong to
    // the match, so both are cut along with the figures.
    static const std::regex timing(R"( in [0-9]+\.[0-9]{2} seconds, [0-9]+\.[0-9] million instructions per second\n$)");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(out, match, timing)) << out;
    // The match took the final newline with it, so one is put back: "2 rounds, 160002 instructions
    // in 0.01 seconds, ...\n" becomes "2 rounds, 160002 instructions\n". When nothing matched, the
    // failure is already recorded above and the text is returned whole, so the caller's comparison
    // shows it.
    return match.empty() ? out : out.substr(0, static_cast<std::size_t>(match.position(0))) + "\n";
  }

  // Lists the direct entries of the directory, subdirectories included, without descending into
  // them. Temporary files count too, which the interruption test relies on.
  std::vector<std::string> filesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorting lets callers compare the result with a
    // fixed list or an earlier one.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
};

// Shared by the table test and the thread test. The fixed seed is what makes exact win and
// instruction counts possible; changing the seed, the rounds or the order of the warriors means
// new expected figures.
const std::vector<std::string> kRoundRobin{"--seed", "42", "--rounds", "20", "--quiet",
                                           "bomber.red", "runner.red", "scanner.red", "sitter.red"};

TEST_F(ZuntourTest, RoundRobinPrintsTheRankedTable) {
  const ProcessResult result = run(kRoundRobin);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // The figures can be checked by hand. Four warriors make 4 * 3 / 2 = 6 pairs, hence 120 rounds,
  // and each warrior plays 3 * 20 = 60 of them. A win scores 3 and a tie 1, so bomber has 31 * 3 +
  // 20 = 113, and 113 / 60 = 1.883 per round.
  EXPECT_EQ(withoutTiming(result.out),
            "Round robin of 4 warriors: 6 pairs of 20 rounds, core size 8000, seed 42\n"
            "Rank  Name     Score  Per round  Wins  Losses  Ties\n"
            "   1  bomber     113      1.883    31       9    20\n"
            "   2  scanner    107      1.783    29      11    20\n"
            "   3  runner      60      1.000     0       0    60\n"
            "   4  sitter      20      0.333     0      40    20\n"
            "120 rounds, 5825399 instructions\n");
}

// A run with --against reports each warrior before it against each opponent
// from that warrior's side, as a benchmark does, and its total.
TEST_F(ZuntourTest, AgainstReportsEachChallengerAgainstEachOpponent) {
  // The place of --against splits the warriors: the two before it are challengers, the two after
  // it opponents. Challengers do not meet each other, so there are 2 * 2 = 4 pairs and 80 rounds.
  const ProcessResult result = run({"--seed", "42", "--rounds", "20", "--quiet", "scanner.red", "runner.red",
                                    "--against", "bomber.red", "sitter.red"});
  EXPECT_EQ(result.status, 0);
  // Scanner's 9 wins over bomber give 27 points, 27 / 20 = 1.350 per round and 135.0 per 100
  // rounds. Its total line adds up the columns and divides by the rounds of both opponents: 87 /
  // 40 = 2.175.
  EXPECT_EQ(withoutTiming(result.out),
            "2 warriors against 2 warriors: 4 pairs of 20 rounds, core size 8000, seed 42\n"
            "scanner against each opponent:\n"
            "Opponent  Wins  Losses  Ties  Score  Per round  Per 100 rounds\n"
            "bomber       9      11     0     27      1.350           135.0\n"
            "sitter      20       0     0     60      3.000           300.0\n"
            "Total       29      11     0     87      2.175           217.5\n"
            "runner against each opponent:\n"
            "Opponent  Wins  Losses  Ties  Score  Per round  Per 100 rounds\n"
            "bomber       0       0    20     20      1.000           100.0\n"
            "sitter       0       0    20     20      1.000           100.0\n"
            "Total        0       0    40     40      1.000           100.0\n"
            "80 rounds, 3714911 instructions\n");
  // The merged shards of the run report the same.
  ASSERT_EQ(run({"--seed", "42", "--rounds", "20", "--quiet", "--shard", "1/2", "--json", "s1.json", "scanner.red",
                 "runner.red", "--against", "bomber.red", "sitter.red"}).status, 0);
  // Both shards must be given the same seed, rounds and warriors as the full run; just the shard
  // number and the result file differ. ASSERT is used because the merge below needs both files.
  ASSERT_EQ(run({"--seed", "42", "--rounds", "20", "--quiet", "--shard", "2/2", "--json", "s2.json", "scanner.red",
                 "runner.red", "--against", "bomber.red", "sitter.red"}).status, 0);
  const ProcessResult merged = run({"--merge", "s1.json", "s2.json"});
  // A merge plays no rounds and prints no timing, so its raw output is compared with the full
  // run's output after the timing is cut.
  EXPECT_EQ(merged.out, withoutTiming(result.out));
}

// "-" is standard output for every output option; --quiet then leaves that
// output alone on it, so that a script reads pure JSON or CSV.
TEST_F(ZuntourTest, DashIsStandardOutputAndQuietLeavesItAlone) {
  const std::vector<std::string> warriors{"--seed", "42", "--rounds", "4", "bomber.red", "runner.red"};
  // Takes the options by value, so appending the warriors changes a private copy. Each call
  // therefore plays the same seeded tournament and differs only in its output options.
  const auto with = [&](std::vector<std::string> options) {
    options.insert(options.end(), warriors.begin(), warriors.end());
    return run(options);
  };
  // One run writes all three files, and these serve as the reference for the runs to standard
  // output below.
  const ProcessResult files = with({"--quiet", "--json", "r.json", "--csv", "r.csv", "--rounds-log", "r.log"});
  ASSERT_EQ(files.status, 0) << files.err;
  const std::string table = withoutTiming(files.out);
  // The first element spells out std::pair because the list's element type is deduced from it; the
  // bare braces after it have no type of their own.
  for (const auto& [option, file] : {std::pair{"--json", "r.json"}, {"--csv", "r.csv"}, {"--rounds-log", "r.log"}}) {
    SCOPED_TRACE(option);
    const ProcessResult quiet = with({"--quiet", option, "-"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, readFile(dir_ / file));
    EXPECT_EQ(quiet.err, "");
    // Without --quiet the table follows the output.
    const ProcessResult loud = with({option, "-"});
    // Quiet output is the exact length of the data, so it marks where the data ends and the table
    // begins in the loud output.
    EXPECT_EQ(loud.out.substr(0, quiet.out.size()), quiet.out);
    EXPECT_EQ(withoutTiming(loud.out.substr(quiet.out.size())), table);
  }
  // Two outputs on one stream would run into each other, so the second "-" is refused, and the
  // message names both options.
  const ProcessResult twice = with({"--json", "-", "--csv", "-"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "Zuntour: error: --csv: - is also given to --json\n");
  // The result of an unsharded run is a complete set by itself, so merging it alone must give back
  // the same bytes.
  const ProcessResult merged = run({"--merge", "r.json", "--json", "-", "--quiet"});
  EXPECT_EQ(merged.out, readFile(dir_ / "r.json"));
}

TEST_F(ZuntourTest, OutputsAreTheSameWhateverTheThreads) {
  std::vector<std::string> files[2];
  std::string tables[2];
  const char* threads[2] = {"1", "3"};
  for (int i = 0; i < 2; ++i) {
    // The common arguments are const and used by both passes, so each pass extends its own copy.
    std::vector<std::string> arguments = kRoundRobin;
    // Gives each run its own file names, r1.* and r3.*, so the second run does not overwrite what
    // the first wrote.
    const std::string suffix = threads[i];
    arguments.insert(arguments.end(), {"--threads", threads[i], "--json", "r" + suffix + ".json", "--csv",
                                       "r" + suffix + ".csv", "--rounds-log", "r" + suffix + ".log"});
    const ProcessResult result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    tables[i] = withoutTiming(result.out);
    // The order of this list fixes the indexes used below: 0 is the JSON, 1 the CSV and 2 the
    // rounds log.
    for (const char* extension : {".json", ".csv", ".log"}) {
      files[i].push_back(readFile(dir_ / ("r" + suffix + extension)));
    }
  }
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_EQ(files[0], files[1]);
  // 6 pairs of 20 rounds; the first line is round 0 of the first pair.
  const std::string& log = files[0][2];
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 120);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix of
  // the log.
  EXPECT_EQ(log.rfind("{\"pair\":0,\"a\":0,\"b\":1,\"round\":0,\"load_a\":", 0), 0u);
  EXPECT_EQ(files[0][1].substr(0, files[0][1].find('\n')), "a,b,name_a,name_b,s,wins_a,wins_b,ties,score_a,score_b,instructions");
}

TEST_F(ZuntourTest, BadInputIsRefusedBeforeAnyRoundAndWritesNothing) {
  // The unknown opcode stands at the start of the second line, which is why the expected message
  // begins with bad.red:2:1.
  writeFile(dir_ / "bad.red", "MOV 0, 1\nFOO 1\n");
  // A valid object file whose core size differs from the 8000 that one case asks for.
  writeFile(dir_ / "small.obj", objectFileBytes({word(Opcode::JMP, AddressMode::Direct, 0, AddressMode::Direct, 0)}, 800));
  // Plays two parts: an existing output file that a failed run must leave untouched, and, as it is
  // not JSON, a bad input for --merge.
  writeFile(dir_ / "kept.json", "earlier results\n");
  fs::create_directory(dir_ / "folder.red");
  // The err member holds the start of the expected standard error, not necessarily the whole of
  // it.
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string help = "Run with --help for more information.\n";
  // Some cases pin more than the wording. With bad.red and missing.obj, both errors must appear in
  // one run. A core of 199 words is one short of 2 * 100, the least that keeps two programs 100
  // words apart both ways round. /dev/full can be opened but fails on writing, and kept.json,
  // named before it, must still keep its contents.
  const std::vector<Case> cases{
      {{}, "Zuntour: error: a tournament needs at least two warriors\n" + help},
      {{"bomber.red"}, "Zuntour: error: a tournament needs at least two warriors\n" + help},
      {{"bomber.red", "missing.red"}, "missing.red: error: cannot open: No such file or directory\n"},
      {{"bomber.red", "folder.red"}, "folder.red: error: is a directory, not a source file\n"},
      {{"bomber.red", "bad.red", "missing.obj"},
       "bad.red:2:1: error: unknown opcode 'FOO'; did you mean 'FOR'?\nmissing.obj: error: cannot open: No such file or directory\n"},
      {{"bomber.red", "small.obj", "--core-size", "8000"},
       "small.obj: error: compiled for core size 800, not the 8000 of --core-size\n"},
      {{"bomber.red", "runner.red", "--rounds", "0"},
       "Zuntour: error: --rounds: 0 is not a number of rounds from 1 to 2147483647\n"},
      {{"bomber.red", "runner.red", "--threads", "0"},
       "Zuntour: error: --threads: 0 is not a number of threads from 1 to 4096\n"},
      // A number past the type's range is not taken as its largest value.
      {{"bomber.red", "runner.red", "--rounds", "99999999999999999999"},
       "Zuntour: error: --rounds: 99999999999999999999 is out of range: a number from -9223372036854775808 to "
       "9223372036854775807\n" + help},
      {{"bomber.red", "runner.red", "--threads", "-9223372036854775809"},
       "Zuntour: error: --threads: -9223372036854775809 is out of range: a number from -9223372036854775808 to "
       "9223372036854775807\n" + help},
      {{"bomber.red", "runner.red", "--seed", "-1"},
       "Zuntour: error: --seed: '-1' is not a number from 0 to 18446744073709551615\n"},
      {{"bomber.red", "runner.red", "--core-size", "199"},
       "Zuntour: error: --core-size: core size 199 leaves no room to place two programs 100 words apart\n"},
      {{"bomber.red", "runner.red", "--core-size", "33554433"},
       "Zuntour: error: --core-size: 33554433 is not a core size from 1 to 33554432\n"},
      {{"bomber.red", "runner.red", "--shard", "5/4", "--json", "kept.json"},
       "Zuntour: error: --shard: '5/4' is not I/N with 1 <= I <= N\n"},
      {{"bomber.red", "runner.red", "--shard", "1/4"},
       "Zuntour: error: --shard: a shard's results are merged from its JSON: give --json FILE\n"},
      {{"bomber.red", "runner.red", "--stats"},
       "Zuntour: error: --stats: the statistics are written to the rounds log: give --rounds-log FILE\n"},
      {{"bomber.red", "--against"}, "Zuntour: error: --against: no warrior after --against\n"},
      {{"bomber.red", "runner.red", "--json", "bomber.red"},
       "Zuntour: error: --json: bomber.red is also an input; name another file\n"},
      {{"bomber.red", "runner.red", "--json", "no/such/dir.json"},
       "no/such/dir.json: error: cannot write: No such file or directory\n"},
      {{"bomber.red", "runner.red", "--json", "kept.json", "--csv", "/dev/full"},
       "/dev/full: error: cannot write: No space left on device\n"},
      {{"--merge", "kept.json"}, "kept.json: error: not a tournament result: "},
      {{"--merge", "kept.json", "--rounds", "5"}, "Zuntour: error: --merge: takes result files and --json, --csv and --quiet only\n"},
  };
  for (const Case& c : cases) {
    // The joined arguments label a failure, since all cases share the same assertions.
    std::string line;
    for (const std::string& argument : c.arguments) {
      line += argument + " ";
    }
    SCOPED_TRACE(line);
    std::vector<std::string> arguments = c.arguments;
    // Added last, so the case ending in --against is followed by another option and must still be
    // reported as having no warrior.
    arguments.push_back("--quiet");
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Compares only as much as the case gives, which lets the --merge case leave out the detail
    // after "not a tournament result: ".
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(readFile(dir_ / "kept.json"), "earlier results\n");
  }
  // Checked once after all cases, as any stray output or temporary file would still be there. The
  // list holds the four samples and the four entries made above, in sorted order.
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{"bad.red", "bomber.red", "folder.red", "kept.json", "runner.red",
                                                    "scanner.red", "sitter.red", "small.obj"}));
}

TEST_F(ZuntourTest, LongWarriorsAreWarnedAboutAndPlayed) {
  std::string source;
  // Each line assembles to one word, giving 120 words against a distance of 100.
  for (int i = 0; i < 120; ++i) {
    source += "MOV 0, 1\n";
  }
  writeFile(dir_ / "long.red", source);
  const ProcessResult result = run({"--seed", "1", "--rounds", "2", "--quiet", "long.red", "runner.red"});
  EXPECT_EQ(result.status, 0);
  // The warning is expected even with --quiet, and the status stays 0 because the warrior is still
  // played.
  EXPECT_EQ(result.err, "long.red: warning: 120 words, longer than the 100-word distance between programs: it can "
                        "overlap its opponent\n");
}

TEST_F(ZuntourTest, SourcesStartAtTheirStartInstruction) {
  // Started at its first word the program dies at once; started where END
  // says, it loops until the budget is spent.
  writeFile(dir_ / "late.red", ";name Late starter\n        DAT #0\nstart   JMP start\n        END start\n");
  const ProcessResult result = run({"--seed", "3", "--rounds", "2", "--quiet", "late.red", "sitter.red"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Two ties each give both warriors 2 points, and equal scores share rank 1. Had the program
  // started on its DAT, it would have lost instead of tying. The ;name line supplies the name, and
  // the column widens to fit it.
  EXPECT_EQ(withoutTiming(result.out),
            "Round robin of 2 warriors: 1 pair of 2 rounds, core size 8000, seed 3\n"
            "Rank  Name          Score  Per round  Wins  Losses  Ties\n"
            "   1  Late starter      2      1.000     0       0     2\n"
            "   1  sitter            2      1.000     0       0     2\n"
            "2 rounds, 160002 instructions\n");
}

TEST_F(ZuntourTest, MergingAnIncompleteSetOfShardsFails) {
  // Only the first of two shards is played, so its file is valid but cannot stand for the whole
  // tournament.
  ASSERT_EQ(run({"--seed", "5", "--rounds", "2", "--quiet", "--shard", "1/2", "--json", "one.json", "bomber.red",
                 "runner.red", "sitter.red"})
                .status,
            0);
  const ProcessResult result = run({"--merge", "one.json", "--json", "all.json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "shard 2/2 is missing: no file holds it\n");
  EXPECT_FALSE(fs::exists(dir_ / "all.json"));
}

// A run ended by Ctrl-C or SIGTERM leaves neither its outputs nor their
// temporary files, and still ends by the signal.
TEST_F(ZuntourTest, AnInterruptedRunLeavesNoFileBehind) {
  // Taken once for both signals: each pass must return the directory to this state, or the next
  // pass would count leftovers as its own temporary files.
  const std::vector<std::string> before = filesInDir();
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // Forks directly because the test needs the process id to send a signal while the program is
    // still playing, whereas run() hands back a finished result.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The run must see the signals as an interactive shell would give them.
      std::signal(SIGINT, SIG_DFL);
      // An ignored signal stays ignored across exec, so without this reset the program could
      // inherit that from whatever started the tests.
      std::signal(SIGTERM, SIG_DFL);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      // The warriors and outputs are relative names, so the child must first enter the test
      // directory. The round count is within the accepted limit but far too large to finish before
      // the signal. If chdir or execl fails, control reaches _exit, which ends the child without
      // running the test program's exit handlers or flushing its copied buffers.
      if (::chdir(dir_.path().c_str()) == 0) {
        ::execl(ZUNTOUR_PATH, "Zuntour", "--quiet", "--seed", "1", "--rounds", "2000000000", "--threads", "1",
                "--json", "out.json", "--csv", "out.csv", "--rounds-log", "out.log", "bomber.red", "runner.red",
                static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    // Once its three temporary files exist, the run is playing its rounds.
    for (int waited = 0; filesInDir().size() < before.size() + 3 && waited < 6000; ++waited) {
      // At most 6000 waits of 10 ms, about a minute, so a child that fails to start cannot hang
      // the test.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // EXPECT rather than ASSERT, so that a failure here still goes on to signal and reap the
    // child.
    EXPECT_EQ(filesInDir().size(), before.size() + 3);
    ::kill(child, signal);
    int status = 0;
    // Waiting must come before the directory is listed, since the child removes its files while it
    // is ending.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // True only when the signal itself ended the process; a handler that cleaned up and then
    // called exit with some status would fail here.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(filesInDir(), before);
  }
}

TEST_F(ZuntourTest, HelpAndVersion) {
  const ProcessResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // regex_match must cover the whole output, so extra text before or after the version line fails.
  EXPECT_EQ(std::regex_match(version.out, std::regex(R"(Zuntour [0-9]+\.[0-9]+\.[0-9]+\n)")), true) << version.out;
  const ProcessResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: Zuntour [OPTIONS] WARRIOR...  "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("       Zuntour --merge RESULT.json... [--json FILE] [--csv FILE]\n"), std::string::npos);
  // Looks for the option names alone, so their descriptions can be reworded without touching this
  // test.
  for (const char* option : {"--against", "--merge", "--rounds", "--core-size", "--seed", "--threads", "--json",
                             "--csv", "--rounds-log", "--shard", "--quiet"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
