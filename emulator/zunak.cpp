// Zunak: runs one object program alone, or a match of two programs over a
// number of rounds, and reports what happened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core.h"
#include "decimal.h"
#include "emulator_state.h"
#include "input_file.h"
#include "object_file.h"
#include "object_file_checks.h"
#include "placement.h"
#include "program_image.h"
#include "reporter.h"
#include "rules.h"
#include "sole_option.h"
#include "zunak_help.h"

namespace {

constexpr std::string_view kToolName = "Zunak";
constexpr std::string_view kUsage = "Usage: Zunak.exe <input> <input:optional> <# of rounds:optional>";

// The command line names programs without their extension: "imp" opens "imp.obj", and "imp.obj"
// would open "imp.obj.obj".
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

// Reads on from where openCheckedObjectFile left the same file, so call it after that and before
// readProgram. It ends the run when the size can't be read, but leaves the range to main.
std::uint32_t readObjectCoreSize(InputFile& file, const std::string& name) {
  const Result<std::uint32_t> size = readCheckedCoreSize(file, name);
  if (!size.ok()) {
    reportFailure(size.failure());
  }
  return size.value();
}

void placeOrFail(std::int32_t round) {
  if (!placePrograms(round)) {
    reportFailure({"Error positioning Programs.", "Try writing shorter programs, or increasing the memory size."});
  }
}

}  // namespace

int main(int argc, char** argv) {
  prepareStandardStreams();
  // A run that only asks for such an answer ends here, before a core is created or an object file
  // opened.
  if (const std::optional<std::string> answer = soleOptionAnswer(argc, argv, kToolName, kZunakHelp)) {
    printLine(*answer);
    return finishRun(kToolName);
  }
  // Created in this order: the images take their numbers from the order of
  // creation, so the second program's image is number 0 and the first's 1.
  InputFile file;
  Core core;
  ProgramImage secondImage;
  ProgramImage firstImage;

  const int argumentCount = argc - 1;
  if (argumentCount < 1) {
    // The lines below rely on this call not returning, since argv[1] names no program when there
    // are no arguments.
    reportFailure({kUsage});
  }
  const std::string_view firstArgument = argv[1];

  const std::string firstName = objectFileName(firstArgument);
  const Header header = openCheckedObjectFile(file, firstName);
  printLine(header.text);

  const std::uint32_t coreSize = readObjectCoreSize(file, firstName);
  // Checked before setSize, so the core never gets a size of zero or one above the limit. The
  // second program needs no such check, as its size must equal this one.
  if (coreSize == 0 || coreSize > rules::kLargestCoreSize) {
    reportFailure({"Error: Object file " + firstName + " is compiled for core size " + std::to_string(coreSize) +
                   "; Zunak supports core sizes from 1 to " + std::to_string(rules::kLargestCoreSize) + "."});
  }
  core.setSize(coreSize);
  // Placement keeps the size in a variable of its own, which has to agree with the core's.
  placementCoreSize = coreSize;
  printLine("Emulating with core size " + std::to_string(core.coreSize()) + ".");
  readProgram(file, firstImage);

  // One argument runs the first program alone, and so do four or more: "a b 10 x" runs just a, for
  // a single battle, and ignores the rest.
  if (argumentCount != 2 && argumentCount != 3) {
    core.clear();
    core.loadProgram(firstImage, 0);
    core.runBattle(0, 1);
    return finishRun(kToolName);
  }

  const std::string_view secondArgument = argv[2];
  // The same InputFile serves both programs; the first is already held in firstImage.
  file.close();
  const std::string secondName = objectFileName(secondArgument);
  openCheckedObjectFile(file, secondName);
  const std::uint32_t secondCoreSize = readObjectCoreSize(file, secondName);
  if (secondCoreSize != core.coreSize()) {
    reportFailure({"Error: Programs were compiled for differently sized cores!",
                   std::string(firstArgument) + " is size " + std::to_string(core.coreSize()) + ", but " +
                       std::string(secondArgument) + " is size " + std::to_string(secondCoreSize) + "."});
  }
  readProgram(file, secondImage);

  // Every match plays at least one round, whatever the third argument says.
  std::int32_t roundsLeft = argumentCount == 3 ? parseDecimal(argv[3]) : 1;
  if (roundsLeft < 1) {
    roundsLeft = 1;
  }
  // Zeroed once, outside the loop, so the scores printed at the end cover the whole match.
  core.scores = {0, 0};
  std::int32_t round = 0;
  // Round 0 is placed here and each later round at the loop's end, after the check for rounds
  // left. With two rounds, placement runs for 0 and 1 but not for 2, so it can't fail for a round
  // that is never played.
  placeOrFail(round);
  for (;;) {
    // Clearing comes before both loads, or it would wipe them, and it removes what the last round
    // left in the core. The slots 0 and 1 match the indexes of the scores printed below.
    core.clear();
    core.loadProgram(firstImage, 0);
    core.loadProgram(secondImage, 1);
    core.runBattle(round, 2);
    --roundsLeft;
    ++round;
    if (roundsLeft <= 0) {
      break;
    }
    placeOrFail(round);
  }

  printLine(std::string(firstArgument) + " scored: " + std::to_string(core.scores[0]));
  printLine(std::string(secondArgument) + " scored: " + std::to_string(core.scores[1]));
  return finishRun(kToolName);
}
