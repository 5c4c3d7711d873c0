// The '94 battle loop against the plain '94 turns. A random core of a random
// size and process limit holds two programs with random P-spaces; one copy
// runs a battle with Core::runBattle, the other the same battle one
// recorded step at a time (Core::runObserved). Both must end with the same
// core, queues, P-spaces and result. The input, read front to
// back (missing bytes read as zero):
//
//   size                 the core size, 1 ... 65536
//   processes            the process limit, 1 ... 256
//   P-space size         0 ... 255 cells
//   seed                 the words of the core and the P-space cells
//   first, budget        who moves first and the loop's form (chosen, or
//                        plain or look-ahead throughout); executions,
//                        1 ... 5000: the loop
//                        keeps no state that a longer battle would reach
//                        (its rings, of 256 entries at most, fill and wrap
//                        in a few hundred steps), and the plain steps under
//                        the sanitizers take most of an input's time
//   per program: load address, start offset, word count, then the words,
//   each as 8 bytes (a whole word; its fields are reduced when loaded)
//
// Cores are kept from input to input and cleared, as a match reuses its
// core from round to round: a new one costs more than most battles, for the
// system hands out and zeroes the pages of its words and of its loop's
// table that the input touches. A reused core's table may hold handlers for
// the codes of earlier inputs' words as well: the loop never looks them up
// for a word that this core does not hold, and a fault in filling the table
// for new codes still shows in every new core.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "core.h"
#include "fuzz_check.h"
#include "instruction_set.h"
#include "recently_used.h"

namespace {

constexpr std::uint32_t kMaxProgramWords = 64;
constexpr std::int32_t kMaxBudget = 5000;
// The pairs of cores kept for the next inputs.
constexpr std::size_t kPairsKept = 8;

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A word of any opcode, modifier and mode, with residue fields that are
// often near 0 or near the core's end.
Instruction randomWord(std::uint64_t& state, std::uint32_t coreSize) {
  const std::uint64_t bits = splitmix(state);
  const auto field = [&](std::uint64_t b) {
    const auto value = static_cast<std::uint32_t>(b >> 4);
    return (b & 3) == 0 ? (value % 9 + coreSize - 4) % coreSize : value % coreSize;
  };
  // Mostly an opcode of the vocabulary, drawn from all of them.
  constexpr auto kOpcodes = static_cast<std::uint64_t>(instruction_set::kOpcodes.size());
  const auto opcode = static_cast<Opcode>((bits & 0x100) ? bits & 0x1F : (bits & 0x1F) % kOpcodes);
  return makeInstruction(opcode, static_cast<Modifier>((bits >> 9) & 7), static_cast<AddressMode>((bits >> 12) & 7),
                         field(bits >> 16), static_cast<AddressMode>((bits >> 15) & 7), field(bits >> 40));
}

struct PSpace {
  std::vector<std::uint32_t> cells;
  std::array<std::uint32_t, 2> results{};
};

// Two cleared cores of `coreSize` words and `maxProcesses` processes a
// program: kept from an earlier input or made now.
std::array<Core*, 2> coresFor(std::uint32_t coreSize, std::uint32_t maxProcesses) {
  using Pair = std::array<std::unique_ptr<Core>, 2>;
  static RecentlyUsed<std::pair<std::uint32_t, std::uint32_t>, Pair> kept(kPairsKept);
  Pair& pair = kept.get({coreSize, maxProcesses}, [&] {
    Pair made{Core::create(coreSize, Rules::icws94, maxProcesses), Core::create(coreSize, Rules::icws94, maxProcesses)};
    if (!made[0] || !made[1]) {
      fuzzFailure("a core of a valid size can be created", std::to_string(coreSize));
    }
    return made;
  });
  for (const std::unique_ptr<Core>& core : pair) {
    core->clear();
  }
  return {pair[0].get(), pair[1].get()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  const std::uint32_t coreSize = input.number<std::uint16_t>() + 1u;
  const std::uint32_t maxProcesses = input.byte() + 1u;
  const std::uint32_t pSpaceSize = input.byte();
  std::uint64_t state = input.number<std::uint64_t>();
  const std::uint8_t first = input.byte();
  const int firstMover = first & 1;
  // The loop's form: chosen chunk by chunk, or one of the two throughout.
  const LoopForm form = (first >> 1 & 3) == 1 ? LoopForm::Plain
                        : (first >> 1 & 3) == 2 ? LoopForm::LookAhead
                                                : LoopForm::Chosen;
  const std::int32_t budget = 1 + input.number<std::uint16_t>() % kMaxBudget;

  const std::array<Core*, 2> cores = coresFor(coreSize, maxProcesses);
  const std::uint32_t background = static_cast<std::uint32_t>(splitmix(state) % 512);
  for (std::uint32_t i = 0; i < background; ++i) {
    const auto address = static_cast<std::uint32_t>(splitmix(state) % coreSize);
    const Instruction word = randomWord(state, coreSize);
    for (auto& core : cores) core->setWord(address, word);
  }
  std::array<PSpace, 2> pSpaces;
  pSpaces[0].cells.resize(pSpaceSize);
  for (std::uint32_t& cell : pSpaces[0].cells) {
    cell = static_cast<std::uint32_t>(splitmix(state) % coreSize);
  }
  pSpaces[0].results = {coreSize - 1, 0};
  pSpaces[1] = pSpaces[0];
  for (int p = 0; p < 2; ++p) {
    const std::uint32_t loadAddress = input.number<std::uint32_t>();
    const std::uint32_t startOffset = input.number<std::uint32_t>();
    std::vector<Instruction> words(1 + input.byte() % kMaxProgramWords);
    for (Instruction& word : words) {
      word.low = input.number<std::uint32_t>();
      word.high = input.number<std::uint32_t>();
    }
    for (std::size_t c = 0; c < 2; ++c) {
      cores[c]->load(words, loadAddress, p, startOffset);
      cores[c]->setPSpace(p, {pSpaces[c].cells.data(), &pSpaces[c].results[static_cast<std::size_t>(p)], pSpaceSize});
    }
  }

  cores[0]->setLoopForm(form);
  const BattleResult fast = cores[0]->runBattle(firstMover, 2, budget);
  const BattleResult stepped = cores[1]->runObserved(firstMover, 2, budget, [](int, const StepRecord&) {});
  const std::string results = "battle loop: " + std::to_string(fast.executed) + " executed, steps: " +
                              std::to_string(stepped.executed) + " executed";
  fuzzCheck(fast == stepped, "the battle loop and the steps end the same way", results);
  for (int p = 0; p < 2; ++p) {
    fuzzCheck(cores[0]->queue(p).entries() == cores[1]->queue(p).entries(), "the queues hold the same processes",
              "program " + std::to_string(p));
  }
  for (std::uint32_t address = 0; address < coreSize; ++address) {
    if (!(cores[0]->word(address) == cores[1]->word(address))) {
      fuzzFailure("the battle loop and the steps leave the same core", "address " + std::to_string(address));
    }
  }
  fuzzCheck(pSpaces[0].cells == pSpaces[1].cells && pSpaces[0].results == pSpaces[1].results,
            "the battle loop and the steps leave the same P-space", results);
  return 0;
}
