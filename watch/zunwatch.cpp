// Zunwatch: plays one round of one or two warriors, prints its outcome as the
// emulator does, and writes a page that replays it and, if asked, a picture
// of the core.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_tool.h"
#include "match_rules.h"
#include "melee_run.h"
#include "page.h"
#include "pending_output.h"
#include "picture.h"
#include "recording.h"
#include "reporter.h"
#include "round_choice.h"
#include "rules.h"
#include "version.h"

namespace {

constexpr std::string_view kTool = "Zunwatch";

constexpr const char* kUsage =
    "Usage: Zunwatch [OPTIONS] WARRIOR [WARRIOR] -o PAGE.html [--png CORE.png] [--cycle N]\n"
    "                [--seed N [--round K] | --at ADDRESS[,ADDRESS]] [--core-size N]\n"
    "       Zunwatch --hill NAME [OPTIONS] WARRIOR [WARRIOR] -o PAGE.html [--seed N] [--round K]\n"
    "                [--placement-seed R | --at ADDRESS] [-D NAME=VALUE]...\n"
    "                [--hill-arithmetic | --c-arithmetic]\n"
    "       Zunwatch --melee --hill NAME [OPTIONS] WARRIOR... -o PAGE.html [--png CORE.png]\n"
    "                [--seed N | --placement-seed R | --at A2,...,AW] [--round K] [-D NAME=VALUE]...\n";

struct Options {
  std::string output;
  std::string png;
  std::optional<std::uint64_t> cycle;
  bool quiet = false;
  bool melee = false;
  // The warriors, the rules and the round.
  RoundOptions round;
};

// When line.answer is set, the run already has its reply, so the options are returned unchecked;
// otherwise they come back parsed and checked against each other.
CommandLine<Options> parseOptions(int argc, char** argv) {
  CommandLine<Options> line;
  Options& options = line.options;
  CLI::App app("Plays one round of RedCode warriors and writes a page that replays it.", std::string(kTool));
  setUsage(app, kUsage);
  addVersionFlag(app);
  app.add_option("-o,--output", options.output, "The replay page to write (HTML; -: standard output)")->required();
  app.add_flag("--melee", options.melee,
               "One round of a battle of all the warriors (--hill), as Zuntour --melee plays it");
  auto* png = app.add_option("--png", options.png, "Also write a picture of the core (PNG; -: standard output)");
  app.add_flag("--quiet", options.quiet, "With an output to -, print nothing else");
  app.add_option("--cycle", options.cycle, "Picture the core after N instructions instead of at the end")
      ->needs(png);
  addRoundOptions(app, options.round);
  line.answer = parseCommandLine(app, argc, argv);
  if (line.answer) {
    return line;
  }
  // An empty png means that no picture was asked for. The test also refuses "-o - --png -",
  // because standard output can carry one of the two.
  if (!options.png.empty() && options.output == options.png) {
    fail(errorLine(kTool, "the page and the picture cannot be the same file: " + options.output));
  }
  return line;
}

// Refuses an output that would replace one of the warriors.
void checkOutputsAgainstInputs(const Options& options) {
  // Runs before anything is played or opened for writing. Without --png the second name is empty
  // and is skipped.
  for (const std::string* output : {&options.output, &options.png}) {
    if (output->empty()) {
      continue;
    }
    for (const std::string& warrior : options.round.warriors) {
      std::error_code error;
      // Compares the files themselves, so another spelling of the path or a link to a warrior is
      // caught too. An output that does not exist yet sets the error code instead of throwing, and
      // the result is then false.
      if (std::filesystem::equivalent(*output, warrior, error)) {
        fail(*output + ": error: is one of the warriors; it is not overwritten");
      }
    }
  }
}

std::string pageTitle(const std::vector<Warrior>& warriors) {
  // Needs one or two warriors: watchRound turns away more, and a melee builds its own title.
  return warriors.size() == 1 ? warriors[0].name : warriors[0].name + " vs " + warriors[1].name;
}

// The page needs only the encoded steps; the picture draws from the steps.
KeptSteps keptSteps(const Options& options) { return options.png.empty() ? KeptSteps::EncodedOnly : KeptSteps::Both; }

// Writes the round's page and, with --png, its picture (both files appear
// together, or neither does), then prints `lines` unless the output went to
// standard output under --quiet.
int writeRound(const Options& options, const PageContent& content, const std::vector<std::string>& names,
               const std::vector<std::string>& lines) {
  const RecordedRound& round = *content.round;
  std::optional<std::string> picture;
  if (!options.png.empty()) {
    // With --cycle 500 the picture is drawn from a step count of 500; without it, from the count
    // of all recorded steps, which is the end of the round.
    const std::size_t steps = options.cycle ? static_cast<std::size_t>(*options.cycle) : round.trace.steps.size();
    // The picture is made before either output is created, so a failure here ends the run with no
    // output begun.
    picture = encodePng(drawCore(round.trace, names, steps));
    if (!picture) {
      fail(options.png + ": error: the picture could not be made");
    }
  }
  std::optional<WriteFailure> failure;
  std::optional<PendingOutput> page = PendingOutput::create(options.output, failure);
  if (!page) {
    fail(failure->line());
  }
  // Stays empty without a picture; where a picture exists, an empty value means that creating the
  // output failed and that failure holds the reason.
  std::optional<PendingOutput> png = picture ? PendingOutput::create(options.png, failure) : std::nullopt;
  if (picture) {
    if (!png) {
      fail(failure->line());
    }
    png->write(*picture);
  }
  // The page goes to its file as it is made: it is most of the memory that
  // the run would otherwise touch.
  writeBattlePage(content, [&](std::string_view text) { page->write(text); });
  // Both outputs are finished in one call, after all writing is done, as neither may appear
  // without the other.
  if (const std::optional<WriteFailure> finished = finishOutputs({&page, &png})) {
    fail(finished->line());
  }
  // One output on standard output is enough for --quiet to drop the lines; with two ordinary files
  // --quiet changes nothing.
  const bool toStandardOutput = options.output == kStandardOutput || options.png == kStandardOutput;
  if (!(options.quiet && toStandardOutput)) {
    for (const std::string& line : lines) {
      printLine(line);
    }
  }
  return finishRun(kTool);
}

// Names the survivors by their place on the command line, counted from 1. If warriors 0, 2 and 3
// of four are alive, the text is "Warriors #1, #3 and #4 survived the round."
std::string meleeOutcomeLine(const MeleeResult& result, int warriors) {
  std::vector<std::string> alive;
  for (int w = 0; w < warriors; ++w) {
    if (result.isAlive(w)) {
      alive.push_back("#" + std::to_string(w + 1));
    }
  }
  if (alive.empty()) {
    return "No warrior survived the round.";
  }
  std::string text = alive.size() == 1 ? "Warrior " : "Warriors ";
  for (std::size_t i = 0; i < alive.size(); ++i) {
    // The separator goes before each name: none before the first, " and " before the last, a comma
    // before those between. A sole survivor is the first as well as the last, and the first test
    // wins.
    text += i == 0 ? "" : i + 1 == alive.size() ? " and " : ", ";
    text += alive[i];
  }
  return text + " survived the round.";
}

// Plays the melee, then repacks its record as a RecordedRound so that writeRound serves both kinds
// of round.
int watchMelee(const Options& options) {
  ChosenMelee chosen = chooseMelee(options.round, kTool);
  RecordedMelee melee = recordMeleeRound(*chosen.match, *chosen.core, chosen.programs, keptSteps(options));
  // The warriors are listed in their given order, so the indices simply run 0, 1, 2 and so on.
  std::vector<std::uint32_t> indices;
  for (std::size_t w = 0; w < chosen.warriors.size(); ++w) {
    indices.push_back(static_cast<std::uint32_t>(w));
  }
  std::string line = meleeRoundLine(indices, melee.setup, melee.result);
  // Drops the last character, so the line must not be empty here; printLine and the page both get
  // the shortened text.
  line.pop_back();

  RecordedRound round;
  // The trace and the encoded steps are moved out, so melee must not be read for them below; its
  // setup and result stay usable.
  round.trace = std::move(melee.trace);
  round.encoded = std::move(melee.encoded);
  // The page shows the survivors and the round line, while standard output gets the round line
  // alone.
  round.outcome.lines = {meleeOutcomeLine(melee.result, static_cast<int>(chosen.warriors.size())), line};
  round.queuesAtEnd = melee.queuesAtEnd;
  round.pSpace = melee.pSpace;
  PageContent content;
  std::vector<std::string> names;
  for (std::size_t w = 0; w < chosen.warriors.size(); ++w) {
    const Warrior& warrior = chosen.warriors[w];
    content.title += (w == 0 ? "" : ", ") + warrior.name;
    content.programs.push_back({warrior.name, melee.setup.load[w], static_cast<std::uint32_t>(warrior.words.size())});
    names.push_back(warrior.name);
  }
  // The content keeps only a pointer, so round has to live until writeRound returns.
  content.round = &round;
  content.rules94 = true;
  return writeRound(options, content, names, {line});
}

int watchRound(const Options& options) {
  // Comes first so that both kinds of round are covered, and before the warriors are loaded and
  // played.
  checkOutputsAgainstInputs(options);
  if (options.melee) {
    return watchMelee(options);
  }
  if (options.round.warriors.size() > 2) {
    fail(errorLine(kTool, "one warrior runs alone and two fight; a battle of more is played with --melee"));
  }
  ChosenRound chosen = chooseRound(options.round, kTool);
  const std::vector<Warrior>& warriors = chosen.warriors;
  const MatchRules& rules = *chosen.rules;
  // A round ends by its turn limit at the latest: so many turns of each warrior.
  const std::uint64_t mostSteps = rules.hillSettings()
                                      ? std::uint64_t{rules.hillSettings()->maxCycles} * chosen.match->programs().size()
                                      : rules::kCycleBudget;
  const RecordedRound round = recordRound(*chosen.match, *chosen.player, mostSteps, keptSteps(options));

  PageContent content;
  content.title = pageTitle(warriors);
  content.round = &round;
  content.rules94 = rules.hillSettings().has_value();
  std::vector<std::string> names;
  for (std::size_t p = 0; p < warriors.size(); ++p) {
    // Each entry pairs a warrior with its load address by position, so round.setup.load must
    // follow the order of the warriors.
    content.programs.push_back(
        {warriors[p].name, round.setup.load[p], static_cast<std::uint32_t>(warriors[p].words.size())});
    names.push_back(warriors[p].name);
  }

  return writeRound(options, content, names, round.outcome.lines);
}

}  // namespace

int main(int argc, char** argv) {
  // The parser and the run are handed over separately; watchRound gets the options that
  // parseOptions returned, and its result becomes the exit status through runTool.
  return runTool(kTool, [&] { return parseOptions(argc, argv); }, watchRound);
}
