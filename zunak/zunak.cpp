// Zunak: runs one object program alone, or a match of two programs over a
// number of rounds, and reports what happened.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "decimal.h"
#include "input_file.h"
#include "match.h"
#include "match_rules.h"
#include "object_file.h"
#include "object_file_checks.h"
#include "reporter.h"
#include "rules.h"
#include "sole_option.h"
#include "zunak_help.h"
#include "zunak_state.h"

namespace {

constexpr std::string_view kToolName = "Zunak";
constexpr std::string_view kUsage = "Usage: Zunak.exe <input> <input:optional> <# of rounds:optional>";

struct Arguments {
  std::string_view first;
  std::optional<std::string_view> second;  // set for a match
  std::int32_t rounds = 1;                 // of a match, at least 1
};

// Two or three arguments make a match; one, or four and more, a single run of
// the first program.
Arguments readArguments(int argc, char** argv) {
  const int count = argc - 1;
  if (count < 1) {
    reportFailure({kUsage});
  }
  Arguments arguments;
  arguments.first = argv[1];
  if (count == 2 || count == 3) {
    arguments.second = argv[2];
    if (count == 3) {
      arguments.rounds = std::max(parseDecimal(argv[3]), 1);
    }
  }
  return arguments;
}

std::string objectFileName(std::string_view argument) { return std::string(argument) + ".obj"; }

// Opens the object file and checks its header; ends the run on failure.
Header openCheckedObjectFile(InputFile& file, const std::string& name) {
  if (const auto failure = openObjectFile(file, name)) {
    reportFailure(*failure);
  }
  Result<Header> header = readCheckedHeader(file, "Object file " + name, kToolName);
  if (!header.ok()) {
    reportFailure(header.failure());
  }
  return header.value();
}

std::uint32_t readObjectCoreSize(InputFile& file, const std::string& name) {
  const Result<std::uint32_t> size = readCheckedCoreSize(file, name);
  if (!size.ok()) {
    reportFailure(size.failure());
  }
  return size.value();
}

// Opens the first object file, echoes its header and returns its core size,
// which must be one that a core can have.
std::uint32_t openFirstProgram(InputFile& file, std::string_view argument) {
  const std::string name = objectFileName(argument);
  printLine(openCheckedObjectFile(file, name).text);
  const std::uint32_t coreSize = readObjectCoreSize(file, name);
  if (coreSize == 0 || coreSize > rules::kLargestCoreSize) {
    reportFailure({"Error: Object file " + name + " is compiled for core size " + std::to_string(coreSize) +
                   "; Zunak supports core sizes from 1 to " + std::to_string(rules::kLargestCoreSize) + "."});
  }
  return coreSize;
}

// A player of Zunak's rules for the core size; ends the run without one.
std::unique_ptr<MatchPlayer> createPlayer(std::uint32_t coreSize) {
  std::unique_ptr<MatchPlayer> player = MatchRules::zunak(coreSize).player();
  if (!player) {
    reportFailure({"Error allocating memory for core."});
  }
  return player;
}

// Opens the second object file, which must be compiled for the first one's
// core size, and reads its program.
void readSecondProgram(InputFile& file, const Arguments& arguments, std::uint32_t coreSize, ProgramImage& image) {
  file.close();
  const std::string name = objectFileName(*arguments.second);
  openCheckedObjectFile(file, name);
  const std::uint32_t secondCoreSize = readObjectCoreSize(file, name);
  if (secondCoreSize != coreSize) {
    reportFailure({"Error: Programs were compiled for differently sized cores!",
                   std::string(arguments.first) + " is size " + std::to_string(coreSize) + ", but " +
                       std::string(*arguments.second) + " is size " + std::to_string(secondCoreSize) + "."});
  }
  readProgram(file, image);
}

// The first program alone, without placement.
void runSingle(MatchPlayer& player, std::uint32_t coreSize, const ZunakImage& program) {
  const MatchProgram single{program.image.program()};
  const RoundSetup setup{0, {loadAddressOf(program), 0}, 0};
  writeOutcome(std::cout, placedRound(coreSize, {&single, 1}, setup)->play(player), 1);
}

void runMatch(MatchPlayer& player, std::uint32_t coreSize, const ZunakImages& images, const Arguments& arguments) {
  const MatchPrograms programs{MatchProgram{images.first.image.program()},
                               MatchProgram{images.second.image.program()}};
  const auto place = [&images](std::int32_t round) -> std::optional<ProgramAddresses> {
    if (!placePrograms(round)) {
      return std::nullopt;
    }
    return ProgramAddresses{loadAddressOf(images.first), loadAddressOf(images.second)};
  };
  const auto report = [](std::int32_t, const BattleResult& result) { writeOutcome(std::cout, result, 2); };
  const MatchResult match = playMatch(player, coreSize, programs, arguments.rounds, place, report);
  switch (match.end) {
    case MatchEnd::PlacementFailed:
      reportFailure({"Error positioning Programs.", "Try writing shorter programs, or increasing the memory size."});
    case MatchEnd::NoSurvivor:
      reportFailure({"Error calculating battle outcome! ALL Warriors have died!"});
    case MatchEnd::Played:
      break;
  }
  writeScores(std::cout, {arguments.first, *arguments.second}, match.scores);
}

}  // namespace

int main(int argc, char** argv) {
  prepareStandardStreams();
  if (const std::optional<std::string> answer = soleOptionAnswer(argc, argv, kToolName, kZunakHelp)) {
    printLine(*answer);
    return finishRun(kToolName);
  }
  const Arguments arguments = readArguments(argc, argv);
  ZunakImages images;
  InputFile file;
  const std::uint32_t coreSize = openFirstProgram(file, arguments.first);
  const std::unique_ptr<MatchPlayer> player = createPlayer(coreSize);
  placementCoreSize = coreSize;
  printLine("Emulating with core size " + std::to_string(coreSize) + ".");
  readProgram(file, images.first.image);

  if (!arguments.second) {
    runSingle(*player, coreSize, images.first);
  } else {
    readSecondProgram(file, arguments, coreSize, images.second.image);
    runMatch(*player, coreSize, images, arguments);
  }
  return finishRun(kToolName);
}
