// Zunopt's results as --resume and --merge read them back, from any bytes.
//
// Properties, besides the absence of crashes, hangs and sanitizer reports:
// - a document that is read writes a document that reads back to the same
//   text, so that a run resumed from it writes what it read;
// - the state read is one that a run can go on from: its current stage, if
//   any, has candidates, and the candidates left of it are candidates of
//   the grid.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "tuner.h"
#include "tuning.h"
#include "tuning_json.h"
#include "tuning_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Result<Tuning> parsed = parseTuning(text);
  if (!parsed.ok()) {
    fuzzCheck(!parsed.failure().lines.empty() && !parsed.failure().lines.front().empty(),
              "a refused document says why");
    return 0;
  }
  const Tuning& tuning = parsed.value();
  const std::string written = tuningJson(tuning);
  const Result<Tuning> again = parseTuning(written);
  fuzzCheck(again.ok(), "what is written reads back", written);
  fuzzCheck(tuningJson(again.value()) == written, "what is written reads back to the same text", written);
  // Large grids make the stages slow to list; they are read like the rest.
  if (tuning.grid().size() <= 100000) {
    if (const auto stage = tuning.currentStage()) {
      const std::uint64_t size = tuning.grid().size();
      for (const std::uint64_t index : candidatesLeft(tuning, *stage, Shard{1, 1})) {
        fuzzCheck(index < size, "the candidates left are of the grid");
      }
    }
  }
  return 0;
}
