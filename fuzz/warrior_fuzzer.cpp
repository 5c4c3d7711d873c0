// The warrior loader and the match setup of Zuntour and Zunwatch, on two
// object files of any bytes, so that every core size an object file can
// state reaches them. The input:
//
//   flags          1 byte: bit 0 set when a --core-size is given
//   core size      4 bytes, little-endian (used when bit 0 is set)
//   seed           8 bytes, little-endian: the tournament seed
//   first length   2 bytes, little-endian (at most what follows)
//   the first object file's bytes, then the second's up to the end
//
// Properties, besides the absence of crashes and sanitizer reports:
// - the run loads both warriors exactly when both files are object files
//   whose core size is the run's, and that is a core size from 1 to 2^25;
//   otherwise every error names one of the files or the option;
// - a loaded warrior holds at most the loaded capacity of words, and its hash
//   is that of its words;
// - the rounds of the match are placed, when two programs can be placed at
//   all, with Program #2 at 0 in even rounds and Program #1 at 0 in odd
//   ones; a round placed by hand keeps its address.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_reader.h"
#include "core_size.h"
#include "fuzz_check.h"
#include "input_file.h"
#include "pair_seed.h"
#include "rules.h"
#include "warrior.h"

namespace {

const std::vector<std::string> kPaths{"first.obj", "second.obj"};

void checkRounds(const WarriorLoad& load, std::uint64_t seed) {
  const std::uint32_t coreSize = load.coreSize.size;
  if (!canPlace(coreSize)) {
    fuzzCheck(placementFault(load.coreSize, "Zuntour").has_value(), "a core of 199 words is refused for a pair");
    return;
  }
  for (std::int32_t round = 0; round < 3; ++round) {
    const std::optional<RoundSetup> setup =
        tournamentRound(seed, load.warriors[0], load.warriors[1], coreSize, round);
    if (!setup) {
      continue;  // the retry limits can be exhausted in a tiny core
    }
    fuzzCheck(setup->load[round % 2 == 0 ? 1 : 0] == 0, "the program that moves second sits at 0");
    fuzzCheck(setup->first == round % 2, "the programs take turns to move first");
  }
  const std::uint32_t address = static_cast<std::uint32_t>(seed % coreSize);
  fuzzCheck(fixedRound(address).load[0] == address, "a round placed by hand keeps its address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader reader(data, size);
  const std::uint8_t flags = reader.byte();
  const std::uint32_t optionCoreSize = reader.number<std::uint32_t>();
  const std::uint64_t seed = reader.number<std::uint64_t>();
  const std::size_t firstLength = reader.number<std::uint16_t>();
  const std::string_view first = reader.bytes(firstLength);
  const std::string_view second = reader.bytes(reader.remaining());

  std::optional<std::uint32_t> requested;
  if ((flags & 1) != 0 && isCoreSize(optionCoreSize)) {
    requested = optionCoreSize;
  }
  // What each file states, read on its own, to predict the outcome.
  std::vector<Result<ObjectProgram>> alone;
  const auto readFromMemory = [&](const std::string& path) {
    const std::string_view bytes = path == kPaths[0] ? first : second;
    InputFile file;
    file.openBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    Result<ObjectProgram> program = readObjectProgram(file, path);
    alone.push_back(program);
    return program;
  };
  const WarriorLoad load = loadWarriors(kPaths, requested, readFromMemory);
  fuzzCheck(alone.size() == 2, "each object file is read once");

  bool expected = alone[0].ok() && alone[1].ok();
  if (expected) {
    const std::uint32_t runSize = requested ? *requested : alone[0].value().coreSize;
    expected = isCoreSize(runSize) && alone[0].value().coreSize == runSize && alone[1].value().coreSize == runSize;
  }
  fuzzCheck(load.errors.empty() == expected, "both warriors load exactly when their core sizes fit the run");
  for (const std::string& error : load.errors) {
    fuzzCheck(error.starts_with(kPaths[0] + ": error: ") || error.starts_with(kPaths[1] + ": error: "),
              "every error names its file", error);
  }
  if (!expected) {
    fuzzCheck(load.warriors.empty(), "a failed load hands back no warrior");
    return 0;
  }
  fuzzCheck(load.warriors.size() == 2, "both warriors are loaded");
  for (const Warrior& warrior : load.warriors) {
    fuzzCheck(warrior.words.size() <= rules::kProgramCapacity, "at most the loaded capacity of words");
    fuzzCheck(warrior.hash == contentHash(warrior.words, warrior.start), "the hash is that of the words");
  }
  checkRounds(load, seed);
  return 0;
}
