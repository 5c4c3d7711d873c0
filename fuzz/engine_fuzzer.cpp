// The engine's battle loop against its plain step. A random core of a random
// size holds one or two programs; one copy runs a battle with Core::runBattle,
// the other the same battle on the plain path, one recorded Core::step per
// turn (Core::runObserved). Both must end with the same core, the same queues and the
// same result. The input, read front to back (missing bytes read as zero):
//
//   size class, size     the core size: 1 ... 65536, or for a size class of 0
//                        one of a few huge sizes
//   seed, density        how the core is filled around the programs (fields
//                        beyond the core size only with an odd seed)
//   programs, first      one or two programs, which of them moves first
//   second empty         whether the second program starts without a process
//   budget               instructions of the battle: 1 ... 20000, or the full budget
//   per program: load address, start offset, word count, then the words,
//   each as 7 bytes (see programWord)

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "core.h"
#include "fuzz_check.h"
#include "instruction.h"
#include "rules.h"

namespace {

// Huge cores, around the size where cores start to track their writes and
// above. The largest cores (2^25 words) are left out: comparing two of them
// word by word takes seconds per input.
constexpr std::array<std::uint32_t, 5> kHugeSizes = {
    Core::kTrackedCoreWords - 1, Core::kTrackedCoreWords, Core::kTrackedCoreWords + 1, 999983, 1u << 21,
};
// A core of at most this many words may be filled word by word.
constexpr std::uint32_t kDenseLimit = 1u << 16;
constexpr std::uint32_t kSparseWords = 512;
constexpr std::uint32_t kMaxProgramWords = 64;
constexpr std::int32_t kMaxBudget = 20000;

// splitmix64: the random words of the core, from a seed in the input.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// A field: mostly a residue of the core size, near 0 or anywhere, and now
// and then (where `anyField`) any 25-bit value, which the engine must use as
// stored. A core of residues only is one that the battle loop takes on.
std::uint32_t randomField(std::uint64_t bits, std::uint32_t coreSize, bool anyField) {
  const std::uint32_t value = static_cast<std::uint32_t>(bits >> 8);
  switch (bits & 3) {
    case 0:
      return (value % 17 + coreSize - 8) % coreSize;
    case 1:
      return value % coreSize;
    case 2:
      return anyField ? value & layout::kFieldMask : value % coreSize;
    default:
      return 0;
  }
}

// A word whose opcode, modifier and modes are mostly named.
Instruction randomWord(Random& random, std::uint32_t coreSize, bool anyField) {
  const std::uint64_t bits = random.next();
  const std::uint64_t fields = random.next();
  const auto opcode = static_cast<Opcode>((bits & 0x100) ? bits & 0x1F : (bits & 0xF) % 15);
  const auto modifier = static_cast<Modifier>((bits >> 9) & 7);
  const auto aMode = static_cast<AddressMode>((bits & 0x200000) ? (bits >> 12) & 7 : ((bits >> 12) & 7) % 5);
  const auto bMode = static_cast<AddressMode>((bits & 0x400000) ? (bits >> 15) & 7 : ((bits >> 15) & 7) % 5);
  return makeInstruction(opcode, modifier, aMode, randomField(fields, coreSize, anyField), bMode,
                         randomField(fields >> 32, coreSize, anyField));
}

// One program word from 7 input bytes: opcode; modifier and A-mode; B-mode
// and how the fields are meant; the A- and B-field as signed 16-bit offsets.
Instruction programWord(ByteReader& input, std::uint32_t coreSize) {
  const std::uint8_t op = input.byte();
  const std::uint8_t modes = input.byte();
  const std::uint8_t flags = input.byte();
  const auto aOffset = static_cast<std::int16_t>(input.number<std::uint16_t>());
  const auto bOffset = static_cast<std::int16_t>(input.number<std::uint16_t>());
  auto field = [&](std::int16_t offset, bool raw) {
    if (raw) {
      return static_cast<std::uint32_t>(static_cast<std::uint16_t>(offset)) * 613u & layout::kFieldMask;
    }
    const std::int64_t size = coreSize;
    return static_cast<std::uint32_t>((offset % size + size) % size);
  };
  const auto opcode = static_cast<Opcode>((op & 0x80) ? op & 0x1F : (op & 0xF) % 15);
  return makeInstruction(opcode, static_cast<Modifier>(modes & 7), static_cast<AddressMode>((modes >> 3) & 7),
                         field(aOffset, flags & 0x10), static_cast<AddressMode>(flags & 7),
                         field(bOffset, flags & 0x20));
}

struct Program {
  std::vector<Instruction> words;
  std::uint32_t loadAddress = 0;
  std::uint32_t startOffset = 0;
};

std::unique_ptr<Core> makeCore(std::uint32_t size) {
  std::unique_ptr<Core> core = Core::create(size);
  if (!core) {
    fuzzFailure("a core of a valid size can be created", std::to_string(size));
  }
  return core;
}

// The same battle on the plain path: the turn rules with Core::step.
BattleResult stepBattle(Core& core, int firstMover, int programCount, std::int32_t budget) {
  return core.runObserved(firstMover, programCount, budget, [](int, const StepRecord&) {});
}

std::string describeQueue(const ProcessQueue& queue) {
  return "head " + std::to_string(queue.head()) + ", tail " + std::to_string(queue.tail()) + ", " +
         std::to_string(queue.size()) + " waiting";
}

void compareQueues(const ProcessQueue& fast, const ProcessQueue& stepped, int program) {
  const std::string which = "queue " + std::to_string(program) + ": battle loop " + describeQueue(fast) +
                            ", steps " + describeQueue(stepped);
  fuzzCheck(fast.head() == stepped.head() && fast.tail() == stepped.tail(), "the queues end in the same place",
            which);
  for (std::uint32_t slot = fast.head(); slot != fast.tail();) {
    slot = slot + 1 == ProcessQueue::kCapacity ? 0 : slot + 1;
    fuzzCheck(fast.slot(slot) == stepped.slot(slot), "the queues hold the same addresses",
              which + ", slot " + std::to_string(slot));
  }
}

void compareCores(const Core& fast, const Core& stepped) {
  for (std::uint32_t address = 0; address < fast.coreSize(); ++address) {
    const Instruction a = fast.word(address);
    const Instruction b = stepped.word(address);
    if (!(a == b)) {
      fuzzFailure("the battle loop and the steps leave the same core", "address " + std::to_string(address));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  const std::uint8_t sizeClass = input.byte();
  const std::uint16_t sizeBits = input.number<std::uint16_t>();
  const std::uint32_t coreSize = sizeClass == 0 ? kHugeSizes[sizeBits % kHugeSizes.size()] : sizeBits + 1u;
  const std::uint64_t seed = input.number<std::uint64_t>();
  Random random(seed);
  const bool anyField = (seed & 1) != 0;
  const std::uint8_t density = input.byte();
  const std::uint8_t setup = input.byte();
  const int programCount = (setup & 1) + 1;
  const int firstMover = programCount == 2 ? (setup >> 1) & 1 : 0;
  const bool secondEmpty = programCount == 2 && (setup & 0x1C) == 0x1C;
  const std::uint16_t budgetBits = input.number<std::uint16_t>();
  const std::int32_t budget = budgetBits == 0xFFFF ? rules::kCycleBudget : 1 + budgetBits % kMaxBudget;

  std::array<Program, 2> programs;
  for (int p = 0; p < programCount; ++p) {
    Program& program = programs[static_cast<std::size_t>(p)];
    program.loadAddress = input.number<std::uint32_t>();
    program.startOffset = input.number<std::uint32_t>();
    const std::uint32_t count = 1 + input.byte() % kMaxProgramWords;
    for (std::uint32_t i = 0; i < count; ++i) {
      program.words.push_back(programWord(input, coreSize));
    }
  }

  // Density 0 leaves the core empty, 255 fills every word of a small core,
  // anything else writes a few hundred words at random addresses; fields
  // beyond the core size only with an odd seed.
  std::vector<std::pair<std::uint32_t, Instruction>> background;
  if (density == 255 && coreSize <= kDenseLimit) {
    for (std::uint32_t address = 0; address < coreSize; ++address) {
      background.emplace_back(address, randomWord(random, coreSize, anyField));
    }
  } else if (density != 0) {
    const std::uint32_t count = density % kSparseWords + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t address = static_cast<std::uint32_t>(random.next() % coreSize);
      background.emplace_back(address, randomWord(random, coreSize, anyField));
    }
  }

  std::array<std::unique_ptr<Core>, 2> cores{makeCore(coreSize), makeCore(coreSize)};
  for (const std::unique_ptr<Core>& core : cores) {
    for (const auto& [address, word] : background) {
      core->setWord(address, word);
    }
    for (int p = 0; p < programCount; ++p) {
      if (p == 1 && secondEmpty) continue;
      const Program& program = programs[static_cast<std::size_t>(p)];
      core->load(program.words, program.loadAddress, p, program.startOffset);
    }
  }

  const BattleResult fast = cores[0]->runBattle(firstMover, programCount, budget);
  const BattleResult stepped = stepBattle(*cores[1], firstMover, programCount, budget);

  const std::string results = "battle loop: " + std::to_string(fast.executed) + " executed, steps: " +
                              std::to_string(stepped.executed) + " executed";
  fuzzCheck(fast.executed == stepped.executed, "the battle loop executes as many instructions as the steps", results);
  fuzzCheck(fast.alive == stepped.alive, "the battle loop and the steps leave the same programs alive", results);
  fuzzCheck(fast.returned == stepped.returned && fast.returnValue == stepped.returnValue,
            "the battle loop and the steps return the same value", results);
  for (int p = 0; p < 2; ++p) {
    compareQueues(cores[0]->queue(p), cores[1]->queue(p), p);
  }
  compareCores(*cores[0], *cores[1]);
  return 0;
}
