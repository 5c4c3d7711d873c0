// The replay page in a real browser: Zunwatch writes it from sample warriors,
// headless Chromium opens it from the file, and what the page shows is read
// back and compared with the engine's own run of the same round.

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core.h"
#include "hill_settings.h"
#include "instruction_text.h"
#include "match.h"
#include "melee_match.h"
#include "pair_seed.h"
#include "palette.h"
#include "play_settings.h"
#include "recording.h"
#include "replay.h"
#include "rules.h"
#include "support/files.h"
#include "support/object_file_writer.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "trace.h"
#include "warrior.h"

namespace {

using testing_support::runProcess;
using testing_support::TempDir;

// One sample battle. The same values feed the Zunwatch command line, the engine's run and the page
// driver, so the three describe one round.
struct Match {
  // Also becomes part of the test's name, so it must be unique and hold only characters that
  // GoogleTest accepts there: letters, digits and underscores.
  const char* name;
  const char* first;
  const char* second;
  std::uint32_t at;
  std::uint32_t hover;  // an address whose word the driver hovers over
};

// What the engine says about the round that `Zunwatch FIRST SECOND --at AT`
// plays: Program #1 at AT moving first, Program #2 at 0.
struct Expected {
  std::vector<std::string> lines;
  std::uint32_t executed = 0;
  std::uint32_t finalChecksum = 0;
  RecordedRound round;
  // Each program's waiting addresses after three steps and at the end.
  std::vector<std::vector<std::uint32_t>> queuesAfterThree;
  std::vector<std::vector<std::uint32_t>> queuesAtEnd;
};

std::vector<std::uint32_t> waiting(const Core& core, int program) {
  const ProcessQueue& queue = core.queue(program);
  std::vector<std::uint32_t> entries;
  for (std::uint32_t i = 1; i <= queue.size(); ++i) {
    entries.push_back(queue.slot((queue.head() + i) % ProcessQueue::kCapacity));
  }
  return entries;
}

// Names the test after the match.
void PrintTo(const Match& match, std::ostream* out) { *out << match.name; }

std::string example(const char* name) { return std::string(ZUN_EXAMPLES_DIR) + "/" + name; }

Expected expectedRound(const Match& match) {
  const Warrior first = *loadWarrior(example(match.first), rules::kDefaultCoreSize).warrior;
  const Warrior second = *loadWarrior(example(match.second), rules::kDefaultCoreSize).warrior;
  const std::unique_ptr<Core> core = Core::create(rules::kDefaultCoreSize);
  core->load(first.words, match.at, 0, first.start);
  core->load(second.words, 0, 1, second.start);
  const BattleResult result = core->runBattle(0, 2);

  // Three steps, one at a time: Program #1, Program #2, Program #1.
  const std::unique_ptr<Core> stepped = Core::create(rules::kDefaultCoreSize);
  stepped->load(first.words, match.at, 0, first.start);
  stepped->load(second.words, 0, 1, second.start);
  for (const int program : {0, 1, 0}) {
    stepped->step(program);
  }

  Expected expected;
  expected.executed = static_cast<std::uint32_t>(result.executed);
  expected.lines = roundOutcomeLines(result, 2);
  std::vector<Instruction> words;
  for (std::uint32_t a = 0; a < core->coreSize(); ++a) {
    words.push_back(core->word(a));
  }
  expected.finalChecksum = coreChecksum(words);
  expected.queuesAfterThree = {waiting(*stepped, 0), waiting(*stepped, 1)};
  expected.queuesAtEnd = {waiting(*core, 0), waiting(*core, 1)};
  expected.round = *recordRound({rules::kDefaultCoreSize,
                                 {{first.words, match.at, first.start}, {second.words, 0, second.start}},
                                 0});
  return expected;
}

std::uint32_t checksumAfter(const Trace& trace, std::size_t steps) {
  Replay replay(trace);
  replay.advanceTo(steps);
  return coreChecksum(replay.core());
}

// Puts newlines between the lines but none at the end: "a" and "b" give "a\nb". A caller comparing
// with printed output has to add the last newline.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += (text.empty() ? "" : "\n") + line;
  }
  return text;
}

// The text between `open` and the next `close`, with the entities that a
// DOM dump writes in text turned back into characters.
std::string textBetween(const std::string& dom, const std::string& open, const std::string& close) {
  const std::size_t start = dom.find(open);
  // A missing marker gives an empty string, so the caller's comparison fails with readable values
  // instead of an exception from substr.
  if (start == std::string::npos) {
    return {};
  }
  const std::size_t from = start + open.size();
  std::string text = dom.substr(from, dom.find(close, from) - from);
  // The ampersand entity must come last. Text written as "&amp;lt;" stands for the characters
  // "&lt;"; decoding the ampersand first would let the next pass turn it into "<".
  for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    // The search resumes one character later, behind the character just put in, so a new "&" is
    // not read as the start of another entity.
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, entity.size(), character);
    }
  }
  return text;
}

class PageBrowserTest : public ::testing::TestWithParam<Match> {
 protected:
  // Runs for each test and each match, so every test has its own page in its own directory. If
  // Zunwatch fails, the assertion returns early and GoogleTest skips the test body.
  void SetUp() override {
    const Match& match = GetParam();
    page_ = dir_ / "battle.html";
    const auto zunwatch = runProcess(ZUNWATCH_PATH,
                                     {example(match.first), example(match.second), "-o", page_.string(), "--at",
                                      std::to_string(match.at)},
                                     dir_.path());
    ASSERT_EQ(zunwatch.status, 0) << zunwatch.err;
    zunwatchOut_ = zunwatch.out;
    expected_ = expectedRound(match);
  }

  // Runs headless Chromium on `url` with a fresh profile; console messages
  // of the page go to its standard error.
  testing_support::ProcessResult chromium(const std::vector<std::string>& extra, const std::string& url) {
    // The run counter gives each start its own profile directory, so no state carries over between
    // runs. Logging to standard error is what makes the console check possible: without it,
    // expectNoConsoleOutput would have nothing to find.
    std::vector<std::string> arguments = {
        "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + (dir_ / ("profile" + std::to_string(runs_++))).string(), "--enable-logging=stderr",
        "--v=0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(url);
    return runProcess(CHROMIUM_PATH, arguments, dir_.path());
  }

  // The page writes nothing to the console, so any console line is a fault:
  // an uncaught error or a failed load.
  static void expectNoConsoleOutput(const std::string& err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
      // Chromium tags the log lines that come from a page's console with this word; its other log
      // lines are ignored.
      EXPECT_EQ(line.find(":CONSOLE"), std::string::npos) << line;
    }
  }

  TempDir dir_;
  std::filesystem::path page_;
  std::string zunwatchOut_;
  Expected expected_;
  int runs_ = 0;
};

TEST_P(PageBrowserTest, TheToolPrintsTheEnginesOutcome) {
  // Standard output must match exactly, so an extra line from the tool fails the test as well.
  EXPECT_EQ(zunwatchOut_, joined(expected_.lines) + "\n");
  EXPECT_EQ(expected_.round.outcome.lines, expected_.lines);
  // The limit is 3 shifted left by 20 bits, that is 3145728 bytes or 3 MiB.
  EXPECT_LT(std::filesystem::file_size(page_), 3u << 20);
}

TEST_P(PageBrowserTest, OpenedAtTheEndItShowsTheOutcomeFinalCycleAndCore) {
  // The "#end" fragment asks the page to open at the last cycle. The virtual time budget, in
  // milliseconds, lets the page's timers run ahead before the DOM is dumped, so the dump holds
  // what the scripts have drawn.
  const auto run = chromium({"--virtual-time-budget=10000", "--dump-dom"}, "file://" + page_.string() + "#end");
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoConsoleOutput(run.err);
  EXPECT_EQ(textBetween(run.out, "<span id=\"cycle\">", "<"), std::to_string(expected_.executed));
  EXPECT_EQ(textBetween(run.out, "<pre id=\"outcome\">", "</pre>"), joined(expected_.lines));
  EXPECT_EQ(textBetween(run.out, "data-checksum=\"", "\""), std::to_string(expected_.finalChecksum));
}

TEST_P(PageBrowserTest, DrivenByKeysMouseAndLinksItShowsEachMomentExactly) {
  const auto driver = dir_ / "driver.html";
  std::filesystem::copy_file(ZUN_PAGE_DRIVER, driver);
  const auto run = chromium({"--allow-file-access-from-files", "--virtual-time-budget=120000", "--dump-dom"},
                            "file://" + driver.string() + "?page=battle.html&hover=" +
                                std::to_string(GetParam().hover));
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoConsoleOutput(run.err);
  const std::string json = textBetween(run.out, "<pre id=\"results\">", "</pre>");
  ASSERT_TRUE(nlohmann::json::accept(json)) << json << run.err;
  const nlohmann::json shown = nlohmann::json::parse(json);
  const RecordedRound& round = expected_.round;

  const auto expectMoment = [&](const char* moment, std::size_t steps) {
    SCOPED_TRACE(moment);
    const nlohmann::json& at = shown[moment];
    EXPECT_EQ(at["cycle"], std::to_string(steps));
    EXPECT_EQ(at["checksum"], std::to_string(checksumAfter(round.trace, steps)));
    EXPECT_EQ(at["outcomeShown"], steps == round.trace.steps.size());
  };
  expectMoment("opened", 0);
  expectMoment("afterThreeSteps", 3);
  expectMoment("afterOneBack", 2);
  expectMoment("playedToTheEnd", expected_.executed);
  expectMoment("atFragment40", 40);
  EXPECT_EQ(shown["playedToTheEnd"]["outcome"], joined(expected_.lines));
  EXPECT_EQ(shown["opened"]["processes"], (nlohmann::json{"1", "1"}));

  // Each program's next pc and queue, against the engine stepped by hand.
  const auto& after = expected_.queuesAfterThree;
  const auto text = [](const std::vector<std::uint32_t>& queue) {
    return queue.empty() ? std::string("\u2013") : std::to_string(queue[0]);
  };
  EXPECT_EQ(shown["afterThreeSteps"]["next"], (nlohmann::json{text(after[0]), text(after[1])}));
  std::string queues;
  for (std::size_t p = 0; p < 2; ++p) {
    queues += p > 0 ? "\n#" : "#";
    queues += std::to_string(p + 1);
    queues += ':';
    for (std::size_t i = 0; i < after[p].size() && i < 8; ++i) {
      queues += ' ';
      queues += std::to_string(after[p][i]);
    }
  }
  EXPECT_EQ(shown["afterThreeSteps"]["queues"], queues);
  EXPECT_EQ(shown["playedToTheEnd"]["queues"], nlohmann::json(expected_.queuesAtEnd));

  // The moment stays in the address.
  EXPECT_EQ(shown["afterThreeSteps"]["hash"], "#3");
  EXPECT_EQ(shown["atFragment40"]["hash"], "#40");

  // A death marker for every step that ended a process.
  nlohmann::json deaths = nlohmann::json::array();
  std::vector<std::uint32_t> counts = {1, 1};
  for (std::size_t s = 0; s < round.trace.steps.size(); ++s) {
    const TraceStep& step = round.trace.steps[s];
    if (step.processes < counts[step.program]) {
      deaths.push_back({s + 1, step.program + 1, step.processes == 0});
    }
    counts[step.program] = step.processes;
  }
  EXPECT_EQ(shown["deaths"], deaths);
  EXPECT_TRUE(shown["logScaleDiffers"]);
  EXPECT_TRUE(shown["linearAgain"]);

  // The hovered word, after two steps, in the viewer's text form.
  Replay replay(round.trace);
  replay.advanceTo(2);
  const std::uint32_t address = GetParam().hover;
  const std::string hover = shown["hover"];
  std::string expectedLine = std::to_string(address);
  expectedLine.insert(0, static_cast<std::size_t>(fieldWidthFor(rules::kDefaultCoreSize)) - expectedLine.size(), ' ');
  expectedLine += instructionText(replay.core()[address], rules::kDefaultCoreSize, fieldWidthFor(rules::kDefaultCoreSize));
  EXPECT_EQ(hover.substr(0, hover.find('\n')), expectedLine);
}

TEST_P(PageBrowserTest, AScreenshotShowsTheMapInTheProgramsColours) {
  const auto shot = dir_ / "shot.png";
  const auto run = chromium({"--virtual-time-budget=10000", "--window-size=1200,900", "--screenshot=" + shot.string()},
                            "file://" + page_.string() + "#end");
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoConsoleOutput(run.err);
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str())) << image.message;
  // Must be set between the two read calls: the first fills in the dimensions, and the buffer size
  // below depends on the format, here three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  std::set<std::uint32_t> colours;
  std::set<std::uint32_t> programColours;
  for (const Rgb& colour : palette::kPrograms) {
    // Packs a colour into one number, red highest, so that 1, 2, 3 becomes 0x010203. The pixel
    // loop below must pack the same way for the lookup to match.
    programColours.insert((std::uint32_t{colour.red} << 16) | (colour.green << 8) | colour.blue);
  }
  std::size_t inProgramColours = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const std::uint32_t colour = (std::uint32_t{rgb[i]} << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
    colours.insert(colour);
    inProgramColours += programColours.count(colour);
  }
  // A blank or single-coloured page would have few distinct colours, so this catches a map that
  // was not drawn.
  EXPECT_GT(colours.size(), 20u);
  EXPECT_GT(inProgramColours, 100u);  // at least the legend's swatches
}

// Every occurrence of the text between `open` and the next `close`.
std::vector<std::string> allBetween(const std::string& dom, const std::string& open, const std::string& close) {
  std::vector<std::string> found;
  for (std::size_t at = dom.find(open); at != std::string::npos; at = dom.find(open, at + 1)) {
    const std::size_t from = at + open.size();
    found.push_back(dom.substr(from, dom.find(close, from) - from));
  }
  return found;
}

// A round of a battle of seven under the '94 rules, six sources (one of them
// stores into its P-space) and an object file whose imp has fields beyond
// the core (which loading reduces), as Zunwatch --melee writes it and as the
// engine plays it on its own.
class MeleePageBrowserTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPlacementSeed = 77;
  static constexpr std::uint32_t kMaxCycles = 2000;

  void SetUp() override {
    const std::uint32_t cs = rules::kDefaultCoreSize;
    const auto wide = dir_ / "wide.obj";
    testing_support::writeFile(wide, testing_support::objectFileBytes(
                        {testing_support::word(Opcode::MOV, AddressMode::Direct, cs, AddressMode::Direct, 2 * cs + 1,
                                               Modifier::I)},
                        cs));
    for (const char* name : {"94/stone.red", "94/paper.red", "bomber.red", "runner.red", "sitter.red"}) {
      paths_.push_back(example(name));
    }
    const auto keeper = dir_ / "keeper.red";
    testing_support::writeFile(keeper, ";name Keeper\nSTP.AB #7, #3\nJMP 0\n");
    paths_.push_back(keeper.string());
    paths_.push_back(wide.string());
    std::vector<std::string> arguments = {"--melee", "--hill", "94", "--max-cycles", std::to_string(kMaxCycles),
                                          "--placement-seed", std::to_string(kPlacementSeed),
                                          "-o", (dir_ / "melee.html").string()};
    arguments.insert(arguments.end(), paths_.begin(), paths_.end());
    const auto zunwatch = runProcess(ZUNWATCH_PATH, arguments, dir_.path());
    ASSERT_EQ(zunwatch.status, 0) << zunwatch.err;
    logLine_ = zunwatch.out.substr(0, zunwatch.out.find('\n'));

    // The engine's round: loaded by hand from the setup, then played by the
    // battle loop; and recorded through the plain steps.
    settings_.settings = *findHill("94");
    settings_.settings.maxCycles = kMaxCycles;
    settings_.values.push_back(Definition{"WARRIORS", static_cast<std::int64_t>(paths_.size())});
    const WarriorLoad load = loadWarriors(paths_, settings_);
    ASSERT_TRUE(load.errors.empty()) << load.errors.front();
    warriors_ = load.warriors;
    for (const Warrior& warrior : warriors_) {
      programs_.push_back(matchProgram(warrior));
    }
    const std::vector<std::int64_t> points(programs_.size() + 1, 0);
    MeleeMatch played(settings_.settings, programs_, points, kPlacementSeed);
    MeleeMatch recorded(settings_.settings, programs_, points, kPlacementSeed);
    const std::unique_ptr<Core> core = meleeCore(settings_.settings, programs_.size());
    for (std::size_t w = 0; w < programs_.size(); ++w) {
      core->load(programs_[w].words, played.setup().load[w], static_cast<int>(w), programs_[w].startOffset);
    }
    loadedChecksum_ = checksumOf(*core);
    // Three steps by hand, of the first mover and the two warriors after it.
    const std::unique_ptr<Core> stepped = meleeCore(settings_.settings, programs_.size());
    for (std::size_t w = 0; w < programs_.size(); ++w) {
      stepped->load(programs_[w].words, played.setup().load[w], static_cast<int>(w), programs_[w].startOffset);
    }
    for (int k = 0; k < 3; ++k) {
      stepped->step((played.setup().first + k) % static_cast<int>(programs_.size()));
    }
    for (std::size_t w = 0; w < programs_.size(); ++w) {
      queuesAfterThree_.push_back(stepped->queue(static_cast<int>(w)).entries());
    }
    result_ = played.play(*core);
    finalChecksum_ = checksumOf(*core);
    for (std::size_t w = 0; w < programs_.size(); ++w) {
      queuesAtEnd_.push_back(core->queue(static_cast<int>(w)).entries());
    }
    const std::unique_ptr<Core> recordCore = meleeCore(settings_.settings, programs_.size());
    melee_ = recordMeleeRound(recorded, *recordCore, programs_);
  }

  static std::uint32_t checksumOf(const Core& core) {
    std::vector<Instruction> words;
    for (std::uint32_t a = 0; a < core.coreSize(); ++a) {
      words.push_back(core.word(a));
    }
    return coreChecksum(words);
  }

  testing_support::ProcessResult chromium(const std::vector<std::string>& extra, const std::string& url) {
    std::vector<std::string> arguments = {
        "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--user-data-dir=" + (dir_ / ("profile" + std::to_string(runs_++))).string(),
        "--enable-logging=stderr", "--v=0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(url);
    return runProcess(CHROMIUM_PATH, arguments, dir_.path());
  }

  TempDir dir_;
  std::vector<std::string> paths_;
  std::string logLine_;
  PlaySettings settings_;
  std::vector<Warrior> warriors_;
  std::vector<MatchProgram> programs_;
  std::uint32_t loadedChecksum_ = 0;
  std::uint32_t finalChecksum_ = 0;
  MeleeResult result_;
  std::vector<std::vector<std::uint32_t>> queuesAfterThree_;
  std::vector<std::vector<std::uint32_t>> queuesAtEnd_;
  RecordedMelee melee_;
  int runs_ = 0;
};

// Opened at its end, the page shows the round's length, its survivors and
// the log line, each warrior's process count (none for the dead), a colour
// of its own for each, and the core that the engine's battle left.
TEST_F(MeleePageBrowserTest, OpenedAtTheEndItShowsEveryWarriorAndTheEnginesCore) {
  const nlohmann::json logged = nlohmann::json::parse(logLine_);
  const std::set<int> survivors = logged["survivors"].get<std::set<int>>();
  ASSERT_GT(survivors.size(), 1u);
  ASSERT_LT(survivors.size(), paths_.size());  // some died: their counts show it
  for (std::size_t w = 0; w < paths_.size(); ++w) {
    EXPECT_EQ(result_.isAlive(static_cast<int>(w)), survivors.count(static_cast<int>(w)) == 1) << w;
  }

  const auto run = chromium({"--virtual-time-budget=10000", "--dump-dom"}, "file://" + (dir_ / "melee.html").string() + "#end");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find(":CONSOLE"), std::string::npos) << run.err;
  EXPECT_EQ(textBetween(run.out, "<span id=\"cycle\">", "<"), std::to_string(result_.executed));
  EXPECT_EQ(textBetween(run.out, "data-checksum=\"", "\""), std::to_string(finalChecksum_));
  std::string named;
  int index = 0;
  for (const int w : survivors) {
    if (index > 0) {
      named.append(index + 1 == static_cast<int>(survivors.size()) ? " and " : ", ");
    }
    named.append("#").append(std::to_string(w + 1));
    ++index;
  }
  EXPECT_EQ(textBetween(run.out, "<pre id=\"outcome\">", "</pre>"),
            "Warriors " + named + " survived the round.\n" + logLine_);
  const std::vector<std::string> counts = allBetween(run.out, "<td class=\"count\">", "<");
  ASSERT_EQ(counts.size(), paths_.size());
  for (std::size_t w = 0; w < paths_.size(); ++w) {
    EXPECT_EQ(counts[w] == "0", survivors.count(static_cast<int>(w)) == 0) << "warrior " << w + 1 << ": " << counts[w];
  }
  const std::vector<std::string> swatches = allBetween(run.out, "class=\"swatch\" style=\"background: ", ";");
  ASSERT_EQ(swatches.size(), paths_.size());
  EXPECT_EQ(std::set<std::string>(swatches.begin(), swatches.end()).size(), paths_.size());

  // The P-space panel: a row per warrior, cell 0 from 7999 (before the first
  // round) to the survivors' number or 0, and the Keeper's one cell.
  EXPECT_NE(run.out.find("<div id=\"pspace-box\">"), std::string::npos);
  std::string rows;
  for (std::size_t w = 0; w < paths_.size(); ++w) {
    rows += "<tr><td>#" + std::to_string(w + 1) + "</td><td>7999 \u2192 " +
            std::to_string(result_.isAlive(static_cast<int>(w)) ? survivors.size() : 0) + "</td><td>" +
            (w + 2 == paths_.size() ? "3: 7" : "none") + "</td></tr>";
  }
  const std::string table = textBetween(run.out, "<table id=\"pspace\">", "</table>");
  EXPECT_NE(table.find("<tbody>" + rows + "</tbody>"), std::string::npos) << table;
}

// Driven as a person would, the page shows the core the engine loaded and
// every moment of the recorded round word for word, the queues that the
// battle loop left, and a hovered word in the '94 rules' text form.
TEST_F(MeleePageBrowserTest, DrivenItShowsEachMomentOfTheEnginesRound) {
  std::filesystem::copy_file(ZUN_PAGE_DRIVER, dir_ / "driver.html");
  // The wide imp's one word, which no warrior reaches in the first steps.
  const std::uint32_t hover = melee_.setup.load.back();
  const auto run = chromium({"--allow-file-access-from-files", "--virtual-time-budget=120000", "--dump-dom"},
                            "file://" + (dir_ / "driver.html").string() + "?page=melee.html&hover=" +
                                std::to_string(hover));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find(":CONSOLE"), std::string::npos) << run.err;
  const std::string json = textBetween(run.out, "<pre id=\"results\">", "</pre>");
  ASSERT_TRUE(nlohmann::json::accept(json)) << json << run.err;
  const nlohmann::json shown = nlohmann::json::parse(json);

  ASSERT_EQ(melee_.result, result_);
  EXPECT_EQ(shown["opened"]["checksum"], std::to_string(loadedChecksum_));
  EXPECT_EQ(checksumAfter(melee_.trace, 0), loadedChecksum_);
  for (const auto& [moment, steps] : std::vector<std::pair<const char*, std::size_t>>{
           {"afterThreeSteps", 3}, {"afterOneBack", 2}, {"atFragment40", 40}}) {
    SCOPED_TRACE(moment);
    EXPECT_EQ(shown[moment]["cycle"], std::to_string(steps));
    EXPECT_EQ(shown[moment]["checksum"], std::to_string(checksumAfter(melee_.trace, steps)));
  }
  // Each warrior's next pc and queue after three steps, against the engine
  // stepped by hand.
  nlohmann::json next = nlohmann::json::array();
  std::string queues;
  for (std::size_t w = 0; w < queuesAfterThree_.size(); ++w) {
    const std::vector<std::uint32_t>& queue = queuesAfterThree_[w];
    next.push_back(queue.empty() ? std::string("\u2013") : std::to_string(queue[0]));
    queues += w > 0 ? "\n#" : "#";
    queues += std::to_string(w + 1);
    queues += ':';
    for (std::size_t i = 0; i < queue.size() && i < 8; ++i) {
      queues += ' ';
      queues += std::to_string(queue[i]);
    }
  }
  EXPECT_EQ(shown["afterThreeSteps"]["next"], next);
  EXPECT_EQ(shown["afterThreeSteps"]["queues"], queues);
  EXPECT_EQ(shown["playedToTheEnd"]["checksum"], std::to_string(finalChecksum_));
  EXPECT_EQ(shown["playedToTheEnd"]["queues"], nlohmann::json(queuesAtEnd_));
  EXPECT_EQ(shown["opened"]["processes"], nlohmann::json(std::vector<std::string>(paths_.size(), "1")));

  Replay replay(melee_.trace);
  replay.advanceTo(2);
  const std::uint32_t cs = rules::kDefaultCoreSize;
  std::string expectedLine = std::to_string(hover);
  expectedLine.insert(0, static_cast<std::size_t>(fieldWidthFor(cs)) - expectedLine.size(), ' ');
  expectedLine += instructionText(replay.core()[hover], cs, fieldWidthFor(cs), Rules::icws94);
  const std::string tip = shown["hover"];
  EXPECT_EQ(tip.substr(0, tip.find('\n')), expectedLine);
  EXPECT_EQ(replay.core()[hover],
            testing_support::word(Opcode::MOV, AddressMode::Direct, 0, AddressMode::Direct, 1, Modifier::I));
}

// In the first match the hovered address 4002 is two words past where the bomber is loaded; in the
// second it is the scanner's load address itself. The function at the end turns each match's name
// into the test's suffix in place of a number.
INSTANTIATE_TEST_SUITE_P(
    Samples, PageBrowserTest,
    ::testing::Values(Match{"BomberAgainstRunnerDraws", "bomber.red", "runner.red", 4000, 4002},
                      Match{"ScannerKillsSitter", "scanner.red", "sitter.red", 3000, 3000}),
    [](const ::testing::TestParamInfo<Match>& info) { return std::string(info.param.name); });

}  // namespace
