// Zunlis: prints an assembled RedCode program as a listing.
//
//   Zunlis NAME [START]
//
// lists NAME.obj with the labels of NAME.map, addresses counted from START
// (default 0). A START is taken only when it is the one argument after NAME.

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "decimal.h"
#include "listing.h"
#include "reporter.h"
#include "sole_option.h"
#include "zunlis_help.h"

int main(int argc, char** argv) {
  prepareStandardStreams();
  if (const std::optional<std::string> answer = soleOptionAnswer(argc, argv, kViewerName, kZunlisHelp)) {
    printLine(*answer);
    return finishRun(kViewerName);
  }
  if (argc < 2) {
    reportFailure({"Usage: Zunlis.exe <input> <start:0000>"});
  }
  // Read as a signed number and taken as unsigned, so -1 is 4294967295.
  const std::uint32_t startAddress = argc == 3 ? static_cast<std::uint32_t>(parseDecimal(argv[2])) : 0;
  if (const auto failure = listProgram(std::cout, argv[1], startAddress)) {
    reportFailure(*failure);
  }
  return finishRun(kViewerName);
}
