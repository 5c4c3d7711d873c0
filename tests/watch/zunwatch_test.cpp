// Runs the built Zunwatch on warriors written by the test and checks its
// output, its exit status and the files it leaves.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hill_settings.h"
#include "support/files.h"
#include "support/object_file_writer.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// Each test puts warrior files into dir_, starts the built Zunwatch there as a process of its own,
// and compares its exit status, standard output, standard error and the files it leaves.
// GoogleTest makes a new fixture object for each test, so nothing in dir_ carries over from one
// test to the next. Where a round has to match the tournament's, Zuntour runs in the same
// directory with the same options, and its log is the expected value; battleOf reads the page's
// embedded data back for the finer checks.
class ZunwatchTest : public ::testing::Test {
 protected:
  // Six files are written here, and BadInputFailsWithAMessageAndLeavesTheOutputsAlone counts the
  // directory's entries at its end. A file added here changes that count, so its number must go up
  // too.
  void SetUp() override {
    writeFile(dir_ / "imp.red", "imp MOV 0, 1\n");
    // Bombs the word GAP * 2000 on, and dies on its own DAT next: with
    // GAP = 2 it hits a warrior at 4000 before that warrior's second turn.
    writeFile(dir_ / "gap.red", "GAP EQU 9\nMOV bomb, GAP * 2000\nbomb DAT 0, 0\n");
    // The bad-input test compares this exact text after each failed run, so the two strings must
    // change together.
    writeFile(dir_ / "sitter.red", "loop JMP loop\n");
    writeFile(dir_ / "broken.red", "MOV 0, 1\n  FOO 1\n");
    // Dies at once from its first word, runs for ever from its start.
    writeFile(dir_ / "late.red", "DAT 0\nstart JMP start\nEND start\n");
    // One word that jumps to itself, for a core of 200 words. With no --core-size the round takes
    // its size from this file, and --core-size 8000 contradicts it. 200 is also just enough to
    // place two programs: the bad-input test has 199 refused.
    writeFile(dir_ / "small.obj",
              objectFileBytes({word(Opcode::JMP, AddressMode::Direct, 0, AddressMode::Direct, 0)}, 200));
  }

  // The process runs in dir_, so the bare names in the arguments, warriors and outputs alike, mean
  // files there.
  ProcessResult run(const std::vector<std::string>& arguments) {
    return runProcess(ZUNWATCH_PATH, arguments, dir_.path());
  }

  // Four rounds of the same match by Zuntour, logged.
  ProcessResult run94Tour() {
    // SetUp doesn't write counter.red and still.red: a test must do so before it calls this. The
    // hill, the cycles and the seed have to equal those given to Zunwatch later, or the log
    // describes other rounds.
    return runProcess(ZUNTOUR_PATH,
                      {"--hill", "94", "--max-cycles", "300", "--seed", "99", "--rounds", "4", "--quiet",
                       "--rounds-log", "log.jsonl", "counter.red", "still.red"},
                      dir_.path());
  }

  TempDir dir_;
};

// Each case gives only the warriors and their options; the loop adds both outputs. Standard output
// must match whole, and standard error must be empty, which is why no case leaves the placement of
// two warriors to a drawn seed.
TEST_F(ZunwatchTest, PrintsTheOutcomeAndWritesThePageAndPicture) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
  };
  // Some results hang on one detail. The imp's copy lands on the sitter's only word, so the
  // sitter's process runs MOV 0, 1 too and both live: a draw, not a win. late.red would run out of
  // processes at once if it began at its first word. With -D GAP=2 the bomb goes to 2 * 2000 =
  // 4000, where the sitter is; with the source's own 9 it would go to 18000, which is 2000 in a
  // core of 8000, and miss.
  const std::vector<Case> cases = {
      {"two imps draw", {"imp.red", "imp.red", "--at", "4000"},
       "The round was a draw between Program #1 and Program #2.\n"},
      {"a single imp runs out the budget", {"imp.red"}, "Program #1 was still running when the round ended.\n"},
      {"the imp overruns the sitter", {"imp.red", "sitter.red", "--at", "7990"},
       "The round was a draw between Program #1 and Program #2.\n"},
      {"a single run that returns", {std::string(ZUN_EXAMPLES_DIR) + "/factorial.red"}, "Program #1 ran out of processes.\nResult is: 720\n"},
      {"a source that starts after its first word", {"late.red"}, "Program #1 was still running when the round ended.\n"},
      {"a single warrior by the '94 rules runs for the hill's cycles", {"--hill", "94", "imp.red"},
       "Program #1 was still running when the round ended.\n"},
      {"values set in the sources, at the hills' fixed position",
       {"--hill", "94", "-D", "GAP=2", "gap.red", "sitter.red", "--at", "4000", "--round", "3"},
       "Program #1 has won the round.\n"},
      {"an object file sets the core size", {"small.obj", "imp.red", "--seed", "7", "--round", "2"},
       "The round was a draw between Program #1 and Program #2.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both outputs of the case before must go, or the checks below could pass on old files when
    // this run writes none.
    std::filesystem::remove(dir_ / "page.html");
    std::filesystem::remove(dir_ / "core.png");
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", "page.html", "--png", "core.png"});
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // With a start position of 0, rfind can match only at the very beginning: it gives 0 for a
    // page that opens with the doctype and npos for anything else.
    EXPECT_EQ(readFile(dir_ / "page.html").rfind("<!DOCTYPE html>", 0), 0u);
    // A PNG file's signature has one non-text byte before the letters, so they are at positions 1
    // to 3.
    EXPECT_EQ(readFile(dir_ / "core.png").substr(1, 3), "PNG");
  }
}

// The page and the picture go to standard output as "-"; --quiet then
// prints nothing else there.
TEST_F(ZunwatchTest, DashIsStandardOutput) {
  // The fixed seed makes all the runs below play one and the same round; otherwise their pages and
  // pictures could not be compared byte for byte.
  const std::vector<std::string> round{"imp.red", "sitter.red", "--seed", "12345"};
  // The options are taken by value because the warriors and the seed are appended to that copy.
  const auto with = [&](std::vector<std::string> options) {
    options.insert(options.end(), round.begin(), round.end());
    return run(options);
  };
  // The reference run: both outputs go to files, so its standard output is the outcome line alone.
  // The runs below are held against these two files and that line.
  const ProcessResult files = with({"-o", "p.html", "--png", "c.png"});
  ASSERT_EQ(files.status, 0) << files.err;
  const ProcessResult page = with({"-o", "-", "--quiet"});
  EXPECT_EQ(page.out, readFile(dir_ / "p.html"));
  // The page is still required when only the picture is wanted. It goes to q.html, so p.html keeps
  // the reference page.
  const ProcessResult picture = with({"-o", "q.html", "--png", "-", "--quiet"});
  EXPECT_EQ(picture.out, readFile(dir_ / "c.png"));
  const ProcessResult loud = with({"-o", "-"});
  // Without --quiet the page comes first on standard output and the outcome line follows it.
  EXPECT_EQ(loud.out, page.out + files.out);
}

TEST_F(ZunwatchTest, TheSameSeedAndRoundGiveTheSamePage) {
  // Each call overwrites p.html and returns its text. The status check matters for the comparison:
  // a failed run leaves the older page in place, which would then look like an equal one.
  const auto page = [&](const std::string& round) {
    const ProcessResult result = run({"imp.red", "sitter.red", "--seed", "12345", "--round", round, "-o", "p.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    return readFile(dir_ / "p.html");
  };
  const std::string first = page("3");
  EXPECT_EQ(page("3"), first);
  EXPECT_NE(page("4"), first);
}

TEST_F(ZunwatchTest, WithoutASeedItDrawsOneAndSaysWhich) {
  const ProcessResult result = run({"imp.red", "sitter.red", "-o", "p.html"});
  EXPECT_EQ(result.status, 0);
  // The number drawn can't be known beforehand, so the test looks just for the option that would
  // repeat the round.
  EXPECT_NE(result.err.find("--seed"), std::string::npos) << result.err;
}

TEST_F(ZunwatchTest, BadInputFailsWithAMessageAndLeavesTheOutputsAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;  // a part of standard error
  };
  // Each case is wrong in one way and is otherwise complete, so the message can be tied to that
  // fault. The message is a fragment, such as the option's or the file's name, and the wording
  // around it may change freely.
  const std::vector<Case> cases = {
      {"no warrior", {"-o", "page.html"}, "WARRIOR"},
      {"no page", {"imp.red"}, "--output"},
      {"three warriors", {"imp.red", "imp.red", "imp.red", "-o", "page.html"}, "Zunwatch"},
      {"a missing warrior", {"imp.red", "missing.red", "-o", "page.html"}, "missing.red"},
      {"a directory", {"imp.red", ".", "-o", "page.html"}, "."},
      {"an assembly error", {"broken.red", "-o", "page.html"}, "broken.red:2:3: error:"},
      {"an object file for another core size", {"small.obj", "imp.red", "--core-size", "8000", "-o", "page.html"},
       "small.obj"},
      {"placement with one warrior", {"imp.red", "--at", "100", "-o", "page.html"}, "two warriors"},
      {"--at with --seed", {"imp.red", "imp.red", "--at", "100", "--seed", "1", "-o", "page.html"}, "--seed"},
      {"--round without --seed", {"imp.red", "imp.red", "--round", "2", "-o", "page.html"}, "--seed"},
      {"a negative round", {"imp.red", "imp.red", "--seed", "1", "--round", "-1", "-o", "page.html"}, "--round"},
      {"an address that is no number", {"imp.red", "imp.red", "--at", "x", "-o", "page.html"}, "--at"},
      {"a core size of 0", {"imp.red", "--core-size", "0", "-o", "page.html"}, "--core-size"},
      {"a core too small to place two programs", {"imp.red", "imp.red", "--core-size", "199", "--seed", "1",
                                                   "-o", "page.html"}, "no room to place two programs"},
      {"--cycle without --png", {"imp.red", "--cycle", "5", "-o", "page.html"}, "--png"},
      {"a page in a missing directory", {"imp.red", "-o", "missing/page.html"}, "missing/page.html"},
      {"a page over a warrior", {"imp.red", "sitter.red", "-o", "sitter.red"}, "sitter.red"},
  };
  // An older page is planted where most cases would write theirs. That it still reads the same
  // after each run shows that a failing run neither empties nor replaces an output.
  writeFile(dir_ / "page.html", "an older page");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = run(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(readFile(dir_ / "page.html"), "an older page");
    // This is for the case that names sitter.red both as a warrior and as the page: the source
    // must survive. It also keeps the file intact for the cases after it.
    EXPECT_EQ(readFile(dir_ / "sitter.red"), "loop JMP loop\n");
  }
  // Nothing else was left behind, not even a temporary file.
  std::size_t files = 0;
  // The iterator stays in the top directory and leaves out "." and "..". A directory made for
  // missing/page.html would count as one entry here.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    ++files;
  }
  // The six files of SetUp and the planted page.html.
  EXPECT_EQ(files, 7u);
}

TEST_F(ZunwatchTest, HelpAndVersion) {
  const ProcessResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--png"), std::string::npos);
  // The two literals are joined into one string, so the line break and the indentation of the
  // second usage line are compared as well.
  EXPECT_NE(help.out.find("Usage: Zunwatch [OPTIONS] WARRIOR [WARRIOR] -o PAGE.html [--png CORE.png] [--cycle N]\n"
                          "                [--seed N [--round K] | --at ADDRESS[,ADDRESS]] [--core-size N]\n"),
            std::string::npos)
      << help.out;
  const ProcessResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Zunwatch " + std::string(ZUN_VERSION) + "\n");
}

// The battle data that a page holds for its script.
nlohmann::json battleOf(const std::string& page) {
  // The tag is searched for byte for byte: a change in the page's attributes or their order must
  // be made here too.
  const std::string open = "<script type=\"application/json\" id=\"battle\">";
  const std::size_t begin = page.find(open);
  if (begin == std::string::npos) {
    // A page without the tag gives JSON null, which is_object() tells from real battle data.
    return nullptr;
  }
  const std::size_t from = begin + open.size();
  // The data ends at the first closing script tag after it, as it does for a browser. Text that
  // isn't valid JSON makes parse throw, which fails the calling test.
  return nlohmann::json::parse(page.substr(from, page.find("</script>", from) - from));
}

TEST_F(ZunwatchTest, HillRoundsAreTheRoundsThatZuntourPlays) {
  // Bombs its own first word after the round in which cell 0 read the core
  // size less one: it keeps cell 1 as a count of the rounds it has seen, and
  // dies in the round after its first, so the rounds differ only through
  // its P-space.
  writeFile(dir_ / "counter.red",
            ";name Counter\n"
            "start LDP.AB #1, seen\n"
            "      ADD.AB #1, seen\n"
            "      STP.B  seen, #1\n"
            "      STP.AB #42, #2\n"
            "      SNE.AB #2, seen\n"
            "      DAT    0, 0\n"
            "loop  JMP    loop, }seen\n"
            "seen  DAT    0, 0\n");
  // Still jumps to itself for ever and lowers the A-field of the word after it on each turn. It
  // has no STP, so its written list is empty in each round.
  writeFile(dir_ / "still.red", ";name Still\nJMP 0, {1\n");
  // Both warriors are on disk by now, as run94Tour needs.
  const ProcessResult tour = run94Tour();
  ASSERT_EQ(tour.status, 0) << tour.err;
  std::vector<nlohmann::json> rounds;
  std::istringstream log(readFile(dir_ / "log.jsonl"));
  for (std::string line; std::getline(log, line);) {
    rounds.push_back(nlohmann::json::parse(line));
  }
  // The loop below indexes the log by round, so a short log must stop the test here.
  ASSERT_EQ(rounds.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // Each round is asked for in a new process that remembers nothing of the earlier ones. For
    // round 2 to show Counter storing 3, Zunwatch has to play rounds 0 and 1 itself first and
    // carry their P-space over.
    const ProcessResult watch = run({"--hill", "94", "--max-cycles", "300", "--seed", "99", "--round",
                                     std::to_string(k), "counter.red", "still.red", "-o", "p.html"});
    ASSERT_EQ(watch.status, 0) << watch.err;
    EXPECT_EQ(watch.err, "");
    // Log line K is round K: both count from 0.
    const nlohmann::json& played = rounds[static_cast<std::size_t>(k)];
    // Round 1 (counted from 0) is the one that Counter loses.
    EXPECT_EQ(played["outcome"], k == 1 ? "b" : "tie");
    EXPECT_EQ(watch.out, k == 1 ? "Program #2 has won the round.\n"
                                : "The round was a draw between Program #1 and Program #2.\n");
    const nlohmann::json battle = battleOf(readFile(dir_ / "p.html"));
    // The keys below are read from a const value, and doing so on JSON null would throw, so a page
    // without battle data ends the test here.
    ASSERT_TRUE(battle.is_object());
    EXPECT_EQ(battle["rules"], "94");
    EXPECT_EQ(battle["programs"][1]["load"], played["load_b"]);
    // The number of steps recorded for the page has to equal the number of instructions that the
    // tournament executed, a strict sign that both played the same battle.
    EXPECT_EQ(battle["steps"], played["instructions"]);
    // Cell 0 reads 7999 before the first round, then 2 after each draw and
    // 0 after the lost round; Counter writes cells 1 and 2.
    const nlohmann::json expected = nlohmann::json::parse(
        std::vector<std::string>{
            R"([{"resultBefore":7999,"result":2,"written":[[1,1],[2,42]]},{"resultBefore":7999,"result":2,"written":[]}])",
            R"([{"resultBefore":2,"result":0,"written":[[1,2]]},{"resultBefore":2,"result":1,"written":[]}])",
            R"([{"resultBefore":0,"result":2,"written":[[1,3]]},{"resultBefore":1,"result":2,"written":[]}])",
            R"([{"resultBefore":2,"result":2,"written":[[1,4]]},{"resultBefore":2,"result":2,"written":[]}])",
        }[static_cast<std::size_t>(k)]);
    // Only cells whose value changed are listed. Counter stores 42 in cell 2 in each round, but
    // that changes the cell in round 0 alone, so later lists hold just its count: [1,2], [1,3],
    // [1,4]. Round 1 takes the count to 2, SNE doesn't skip, and the DAT ends Counter.
    EXPECT_EQ(battle["pspace"], expected);
  }
}

TEST_F(ZunwatchTest, HillOptionsAreChecked) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // The whole of standard error is compared, so a reworded message has to be changed here too. The
  // list of hills comes from hillNames(), which lets a new hill pass without an edit. In the --at
  // case the core wraps round: 7900 is 100 words before address 0, so the allowed range ends
  // there.
  const std::vector<Case> cases{
      {{"--seed", "-1", "imp.red", "imp.red"},
       "Zunwatch: error: --seed: '-1' is not a number from 0 to 18446744073709551615\n"},
      {{"--hill", "94", "--at", "50", "imp.red", "imp.red"},
       "Zunwatch: error: --at: 50 is closer to Program #1 at 0 than the hill's 100 words (give 100 to 7900)\n"},
      {{"--at", "50", "--seed", "1", "imp.red", "imp.red"},
       "Zunwatch: error: --at places the round by hand; --seed and --round go with it only with --hill\n"},
      {{"-D", "X=1", "imp.red", "imp.red"},
       "Zunwatch: error: -D: needs --hill NAME: values are set in sources played by the '94 rules\n"},
      {{"--hill", "huge", "imp.red", "imp.red"},
       "Zunwatch: error: --hill: 'huge' is not one of " + hillNames() + "\n"},
      {{"--pspace-size", "3", "imp.red", "imp.red"},
       "Zunwatch: error: --pspace-size: needs --hill NAME: Zunak's rules have fixed values\n"},
      {{"--hill-arithmetic", "imp.red", "imp.red"},
       "Zunwatch: error: --hill-arithmetic: needs --hill NAME: Zunak's rules read sums as C does\n"},
      {{"--hill", "94", "--placement-seed", "5", "--seed", "1", "imp.red", "imp.red"},
       "Zunwatch: error: --seed: the match's first random value is --placement-seed; give one of them\n"},
      {{"--round", "2", "imp.red", "imp.red"},
       "Zunwatch: error: --round requires --seed (or, with --hill, --placement-seed or --at)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // A page is named in each run, so the complaint can't be about a missing --output.
    arguments.insert(arguments.end(), {"-o", "p.html"});
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "p.html"));
  }
}

// The lines of a text, each without its newline.
std::vector<std::string> linesOf(const std::string& text) {
  // getline drops the newlines and gives no empty line after the last one, so the size is the
  // number of log lines. An empty text gives no lines.
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// A round of a battle of many is the round Zuntour --melee plays: the
// outcome line is the line of its rounds log, whether the rounds before it
// are only placed or, when a warrior reads P-space, played.
TEST_F(ZunwatchTest, MeleeRoundsAreTheRoundsThatZuntourPlays) {
  writeFile(dir_ / "dwarf.red", "ADD #4, 3\nMOV 2, @2\nJMP -2\nDAT #0, #0\n");
  // Reads cell 0 and then loops. What it reads has no effect on its play; the LDP is there so that
  // the rounds before the chosen one have to be played.
  writeFile(dir_ / "reader.red", "LDP.AB #0, #0\nloop JMP loop\n");
  const std::string examples = ZUN_EXAMPLES_DIR;
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> warriors;
  };
  const std::vector<Case> cases = {
      {"three samples, from the seed",
       {"--seed", "5"},
       {examples + "/bomber.red", examples + "/scanner.red", examples + "/splitter.red"}},
      {"five that die and survive, from the placement seed",
       {"--placement-seed", "77"},
       {examples + "/94/stone.red", examples + "/94/paper.red", "dwarf.red", "imp.red", "sitter.red"}},
      {"a warrior that reads P-space", {"--seed", "9"}, {"reader.red", "dwarf.red", "gap.red", "imp.red"}},
      {"a duel", {"--seed", "3"}, {"dwarf.red", "imp.red"}},
  };
  constexpr int kRounds = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log goes to standard output and --quiet keeps other text away from it, so each line
    // there is one round.
    std::vector<std::string> tour{"--melee", "--hill", "94", "--max-cycles", "2000", "--rounds",
                                  std::to_string(kRounds), "--quiet", "--rounds-log", "-"};
    tour.insert(tour.end(), c.options.begin(), c.options.end());
    tour.insert(tour.end(), c.warriors.begin(), c.warriors.end());
    const ProcessResult logged = runProcess(ZUNTOUR_PATH, tour, dir_.path());
    ASSERT_EQ(logged.status, 0) << logged.err;
    const std::vector<std::string> log = linesOf(logged.out);
    // One line for each round, checked before the loop below indexes them.
    ASSERT_EQ(log.size(), static_cast<std::size_t>(kRounds));
    for (int round = 0; round < kRounds; ++round) {
      // Old outputs are removed before each round, so the checks on the files speak of this run.
      std::filesystem::remove(dir_ / "melee.png");
      std::filesystem::remove(dir_ / "melee.html");
      // The hill and the cycles repeat those of the tour, and the seed options and the warriors
      // are appended from the same case in the same order, since a warrior's place in the list is
      // its number in the outcome.
      std::vector<std::string> watch{"--melee", "--hill", "94", "--max-cycles", "2000", "--round",
                                     std::to_string(round), "-o", "melee.html", "--png", "melee.png"};
      watch.insert(watch.end(), c.options.begin(), c.options.end());
      watch.insert(watch.end(), c.warriors.begin(), c.warriors.end());
      const ProcessResult result = run(watch);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 0);
      // linesOf took the newline off, so it is put back for an exact comparison.
      EXPECT_EQ(result.out, log[static_cast<std::size_t>(round)] + "\n") << "round " << round;
      EXPECT_EQ(readFile(dir_ / "melee.png").substr(1, 3), "PNG");
      EXPECT_EQ(readFile(dir_ / "melee.html").rfind("<!DOCTYPE html>", 0), 0u);
    }
  }
}

// A melee's page tells each warrior's P-space as a duel's does: cell 0
// before and after the round (the survivors' number, 0 for the dead), and
// the cells that its STPs changed, round after round.
TEST_F(ZunwatchTest, AMeleePageTellsEachWarriorsPSpace) {
  writeFile(dir_ / "counter.red",
            ";name Counter\n"
            "start LDP.AB #1, seen\n"
            "      ADD.AB #1, seen\n"
            "      STP.B  seen, #1\n"
            "      STP.AB #42, #2\n"
            "      SNE.AB #2, seen\n"
            "      DAT    0, 0\n"
            "loop  JMP    loop, }seen\n"
            "seen  DAT    0, 0\n");
  // Two copies of this one file fight beside Counter, so the survivors number 3 in a draw and 2 in
  // the round in which Counter dies.
  writeFile(dir_ / "still.red", ";name Still\nJMP 0, {1\n");
  // Counter dies in round 1 (counted from 0), the others survive every round.
  const std::vector<std::string> expected = {
      R"([{"resultBefore":7999,"result":3,"written":[[1,1],[2,42]]},{"resultBefore":7999,"result":3,"written":[]},)"
      R"({"resultBefore":7999,"result":3,"written":[]}])",
      R"([{"resultBefore":3,"result":0,"written":[[1,2]]},{"resultBefore":3,"result":2,"written":[]},)"
      R"({"resultBefore":3,"result":2,"written":[]}])",
      R"([{"resultBefore":0,"result":3,"written":[[1,3]]},{"resultBefore":2,"result":3,"written":[]},)"
      R"({"resultBefore":2,"result":3,"written":[]}])",
  };
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    // As in the duel, each round is a new process, so the counts 1, 2 and 3 come out only if the
    // earlier rounds were played first.
    const ProcessResult watch = run({"--melee", "--hill", "94", "--max-cycles", "300", "--seed", "99", "--round",
                                     std::to_string(k), "counter.red", "still.red", "still.red", "-o", "p.html"});
    ASSERT_EQ(watch.status, 0) << watch.err;
    const nlohmann::json battle = battleOf(readFile(dir_ / "p.html"));
    EXPECT_EQ(battle["pspace"], nlohmann::json::parse(expected[k]));
  }
  // Without P-space, none.
  const ProcessResult plain = run({"--melee", "--hill", "94nop", "counter.red", "still.red", "still.red", "-o", "p.html"});
  // No seed is given, since the check below doesn't depend on where the warriors are placed.
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(battleOf(readFile(dir_ / "p.html")).contains("pspace"));
}

// A melee placed by hand: warrior 1 at 0 and the others where --at puts
// them, in every round of the battle, which --round K still picks (its first
// mover K mod W, and the P-space that the rounds before it, at the same
// places, leave). A dwarf at 0 bombs every fourth word from 7 on: a sitter
// on such a word dies, one beside it lives.
TEST_F(ZunwatchTest, AMeleePlacedByHandKeepsItsPlacesInEveryRound) {
  // The first bomb: ADD makes the DAT's B-field 4, and MOV at 1 points through word 3 to 3 + 4 =
  // 7. After that come 11, 15 and so on, the addresses of the form 4n + 3.
  writeFile(dir_ / "dwarf.red", "ADD #4, 3\nMOV 2, @2\nJMP -2\nDAT #0, #0\n");
  writeFile(dir_ / "counter.red",
            ";name Counter\n"
            "start LDP.AB #1, seen\n"
            "      ADD.AB #1, seen\n"
            "      STP.B  seen, #1\n"
            "loop  JMP    loop\n"
            "seen  DAT    0, 0\n");
  // 1003 is 4 * 250 + 3, so a sitter there is hit; 2001 is 4 * 500 + 1, so one there lives.
  // Counter at 2001 has its STP at 2003, which is bombed too, but only by the 500th bomb, long
  // after Counter has reached its loop at 2004. The second case also shows the longer form of
  // --at, which begins with warrior 1's own 0. The % stands for the first mover, filled in below.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1003,2001", R"("places":[0,1003,2001],"first":%,"survivors":[0,2])"},
      // The sitter beside the bombs; Counter's loop is too.
      {"0,2001,1003", R"("places":[0,2001,1003],"first":%,"survivors":[0,1,2])"},
  };
  for (const auto& [at, line] : cases) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(at + ", round " + std::to_string(round));
      const ProcessResult watch = run({"--melee", "--hill", "94", "--at", at, "--round", std::to_string(round),
                                       "-o", "p.html", "dwarf.red", "sitter.red", "counter.red"});
      ASSERT_EQ(watch.status, 0) << watch.err;
      EXPECT_EQ(watch.err, "");
      std::string expected = line;
      // Three warriors take turns at moving first, so round 3 begins with warrior 0 again.
      expected.replace(expected.find('%'), 1, std::to_string(round % 3));
      EXPECT_NE(watch.out.find("{\"round\":" + std::to_string(round) + "," + expected), std::string::npos)
          << watch.out;
      // Counter counts the rounds it played in its P-space: the rounds
      // before this one were played, not only placed.
      const nlohmann::json battle = battleOf(readFile(dir_ / "p.html"));
      // Counter is named last, so its P-space is at index 2. It adds 1 to cell 1 once a round,
      // which makes the value K + 1 in round K, counted from 0.
      EXPECT_EQ(battle["pspace"][2]["written"], nlohmann::json::parse("[[1," + std::to_string(round + 1) + "]]"));
    }
  }
  // Where nothing reads P-space the rounds before are only placed, at the
  // same places too.
  const ProcessResult far = run({"--melee", "--hill", "94", "--at", "1003,2001", "--round", "1000000", "-o", "p.html",
                                 "dwarf.red", "sitter.red", "sitter.red"});
  ASSERT_EQ(far.status, 0) << far.err;
  // The line is compared up to its instruction count, which the test leaves open. The first mover
  // is 1 because 1000000 = 3 * 333333 + 1.
  EXPECT_EQ(far.out.substr(0, far.out.find(",\"instructions\"")),
            R"({"round":1000000,"places":[0,1003,2001],"first":1,"survivors":[0,2])");
}

// The picture of a melee shows the core as the round goes: at its start and
// at its end they differ, and the same round gives the same picture.
TEST_F(ZunwatchTest, MeleePictureFollowsTheRound) {
  const auto picture = [&](std::vector<std::string> more) {
    // With the picture on standard output and --quiet, result.out is nothing but the PNG's bytes,
    // so pictures can be compared as strings. The seed is fixed for the same reason.
    std::vector<std::string> arguments{"--melee", "--hill", "94", "--seed", "4", "-o", "p.html", "--png", "-", "--quiet",
                                       "imp.red", "gap.red", "sitter.red"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  };
  // Without --cycle the picture shows the core at the end of the round.
  const std::string end = picture({});
  EXPECT_EQ(end.substr(1, 3), "PNG");
  EXPECT_EQ(picture({}), end);
  EXPECT_NE(picture({"--cycle", "0"}), end);
}

TEST_F(ZunwatchTest, MeleeOptionsAreChecked) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  // Placed by hand: each where the hills' placement could put it.
  const auto placed = [](std::string at, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--melee", "--hill", "94", "--at", std::move(at), "-o", "p.html", "--png",
                                       "m.png", "imp.red", "imp.red", "imp.red"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // The distances are just inside the hill's 100 words: 7950 is 50 words before 0 as the core
  // wraps round, and 1901 and 2000 are 99 apart. Three addresses are accepted only when the first
  // is warrior 1's 0, so 1000,2000,3000 gets a message of its own.
  const std::vector<Case> cases = {
      {"without a hill", {"--melee", "-o", "p.html", "--png", "m.png", "imp.red", "imp.red", "imp.red"},
       "Zunwatch: error: --melee: needs --hill NAME: a battle of many is played by a hill's rules\n"},
      {"one address of two", placed("1000"),
       "Zunwatch: error: --at: '1000' is not the 2 addresses of warriors 2 to 3, A,B,... (warrior 1 is loaded at "
       "0)\n"},
      {"three addresses of two", placed("1000,2000,3000"),
       "Zunwatch: error: --at: warrior 1 is loaded at 0; give the 2 addresses of the others\n"},
      {"four addresses", placed("0,1000,2000,3000"),
       "Zunwatch: error: --at: '0,1000,2000,3000' is not the 2 addresses of warriors 2 to 3, A,B,... (warrior 1 is "
       "loaded at 0)\n"},
      {"too near warrior 1", placed("1000,7950"),
       "Zunwatch: error: --at: warrior 3 at 7950 is closer to warrior 1 at 0 than the hill's 100 words (give 100 "
       "to 7900)\n"},
      {"too near each other", placed("2000,1901"),
       "Zunwatch: error: --at: warrior 3 at 1901 and warrior 2 at 2000 are closer than the hill's 100 words\n"},
      {"with a seed", placed("1000,2000", {"--seed", "3"}),
       "Zunwatch: error: --at: the warriors are placed by hand in every round; --seed and --placement-seed place "
       "them from the battle's random value\n"},
      {"a warrior alone", {"--melee", "--hill", "94", "--at", "100", "-o", "p.html", "imp.red"},
       "Zunwatch: error: --at: a warrior alone is loaded at 0; --at places the others\n"},
      {"three without --melee", {"--hill", "94", "-o", "p.html", "imp.red", "imp.red", "imp.red"},
       "Zunwatch: error: one warrior runs alone and two fight; a battle of more is played with --melee\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = run(c.arguments);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.status, 0);
    // No case here succeeds, so neither file may exist at this point; one that did would have come
    // from a run that failed after it began to write.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "m.png"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "p.html"));
  }
}

}  // namespace
