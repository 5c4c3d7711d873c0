// The engine's battle loop against its plain step. A random core of a random
// size holds one or two programs; one copy runs a battle with Core::runBattle,
// the other the same battle on the plain path, one recorded Core::step per
// turn (Core::runObserved). Both must end with the same core, the same queues and the
// same result. The input, read front to back (missing bytes read as zero):
//
//   size class, size     the core size: 1 ... 65536, or for a size class of 0
//                        one of a few huge sizes
//   seed, density        how the core is filled around the programs, and
//                        whether fields may lie beyond the core size (a
//                        seed of 3 modulo 4)
//   setup                one or two programs, which of them moves first,
//                        whether the second starts without a process, and
//                        the battle loop's form (Core::setLoopForm)
//   budget               instructions of the battle: 1 ... 20000, or the
//                        full budget (at most kPlainBudget; see below)
//   per program: load address, start offset, word count, then the words,
//   each as 7 bytes (see programWord)
//
// Most inputs are battles that the loop takes: of two programs that both have
// a process, in a core whose fields are all below its size. The others run
// on the plain path in both copies, which then only checks one form of the
// plain step against another: they are cut short at kPlainBudget, so that
// the time goes to the loop.
//
// Cores of up to kWholeCompareWords words are compared word by word. In a
// larger one, only the blocks of words around an address that the setup or
// a plain step wrote are: comparing all of two huge cores would take longer
// than the battle, and the loop's handlers are the same code in every size.
// A core that tracks its writes (Core::tracksWrites) is then cleared, and
// those blocks must be empty in both copies: every write of the loop, as of
// the steps, marks its chunk for Core::clear.
//
// Cores are kept from input to input and cleared, as a match reuses its
// core from round to round: a new one costs more than most battles, for the
// system hands out and zeroes the pages of its words and of its loop's
// tables that the input touches (a large page at a time in a huge core). A
// reused core is brought back to the state of a new one (reuse), but for its
// loop's tables, which may hold handlers for the codes of earlier inputs'
// words as well: the loop never looks them up for a word that this core
// does not hold, and a fault in filling the tables for new codes still
// shows in every new core.

#include <algorithm>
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
#include "instruction_set.h"
#include "recently_used.h"
#include "rules.h"

namespace {

// Huge cores, around the size where cores start to track their writes and
// above. The largest cores (2^25 words) are left out: each would take a
// quarter of a gigabyte, of which the setup touches much.
constexpr std::array<std::uint32_t, 5> kHugeSizes = {
    Core::kTrackedCoreWords - 1, Core::kTrackedCoreWords, Core::kTrackedCoreWords + 1, 999983, 1u << 21,
};
// A core of at most this many words may be filled word by word (in a larger
// one, setting every word under the sanitizers takes longer than the battle).
constexpr std::uint32_t kDenseLimit = 1u << 13;
constexpr std::uint32_t kSparseWords = 512;
constexpr std::uint32_t kMaxProgramWords = 64;
constexpr std::int32_t kMaxBudget = 20000;
constexpr std::int32_t kPlainBudget = 2000;
// Cores of at most this many words are compared whole; larger ones by
// blocks of 2^kBlockShift words.
constexpr std::uint32_t kWholeCompareWords = 1u << 13;
constexpr std::uint32_t kBlockShift = 3;
// The pairs of cores of small sizes kept for the next inputs.
constexpr std::size_t kSmallPairsKept = 8;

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

// The opcodes and modes that Zunak's rules name.
constexpr std::uint64_t kNamedOpcodes = instruction_set::opcodeCount(Rules::zunak);
constexpr std::uint64_t kNamedModes = instruction_set::modeCount(Rules::zunak);

// A word whose opcode, modifier and modes are mostly named.
Instruction randomWord(Random& random, std::uint32_t coreSize, bool anyField) {
  const std::uint64_t bits = random.next();
  const std::uint64_t fields = random.next();
  const auto opcode = static_cast<Opcode>((bits & 0x100) ? bits & 0x1F : (bits & 0x1F) % kNamedOpcodes);
  const auto modifier = static_cast<Modifier>((bits >> 9) & 7);
  const auto aMode = static_cast<AddressMode>((bits & 0x200000) ? (bits >> 12) & 7 : ((bits >> 12) & 7) % kNamedModes);
  const auto bMode = static_cast<AddressMode>((bits & 0x400000) ? (bits >> 15) & 7 : ((bits >> 15) & 7) % kNamedModes);
  return makeInstruction(opcode, modifier, aMode, randomField(fields, coreSize, anyField), bMode,
                         randomField(fields >> 32, coreSize, anyField));
}

// One program word from 7 input bytes: opcode; modifier and A-mode; B-mode
// and how the fields are meant; the A- and B-field as signed 16-bit offsets,
// or, where `anyField`, either as a 25-bit value.
Instruction programWord(ByteReader& input, std::uint32_t coreSize, bool anyField) {
  const std::uint8_t op = input.byte();
  const std::uint8_t modes = input.byte();
  const std::uint8_t flags = input.byte();
  const auto aOffset = static_cast<std::int16_t>(input.number<std::uint16_t>());
  const auto bOffset = static_cast<std::int16_t>(input.number<std::uint16_t>());
  auto field = [&](std::int16_t offset, bool raw) {
    if (raw && anyField) {
      return static_cast<std::uint32_t>(static_cast<std::uint16_t>(offset)) * 613u & layout::kFieldMask;
    }
    const std::int64_t size = coreSize;
    return static_cast<std::uint32_t>((offset % size + size) % size);
  };
  const auto opcode = static_cast<Opcode>((op & 0x80) ? op & 0x1F : (op & 0x1F) % kNamedOpcodes);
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

// Brings a used core back to the state of a new one: cleared, and both
// queues empty, at slot 0, with zero in every slot.
void reuse(Core& core) {
  core.clear();
  for (int p = 0; p < 2; ++p) {
    ProcessRing& ring = core.queue(p).ring();
    std::fill_n(ring.slots, ring.slotCount, 0u);
    ring.setEntries(1, 0);  // head and tail at slot 0
  }
}

// Two cores of `size` words, ready for a battle: kept from an earlier input
// or made now. Every huge size is kept, and the last few small ones.
std::array<Core*, 2> coresOfSize(std::uint32_t size, bool huge) {
  using Pair = std::array<std::unique_ptr<Core>, 2>;
  static RecentlyUsed<std::uint32_t, Pair> hugePairs(kHugeSizes.size());
  static RecentlyUsed<std::uint32_t, Pair> smallPairs(kSmallPairsKept);
  Pair& pair = (huge ? hugePairs : smallPairs).get(size, [size] { return Pair{makeCore(size), makeCore(size)}; });
  std::array<Core*, 2> cores{};
  for (std::size_t c = 0; c < 2; ++c) {
    reuse(*pair[c]);
    cores[c] = pair[c].get();
  }
  return cores;
}

// The blocks of words that the setup or the steps wrote, one bit each.
class Blocks {
 public:
  explicit Blocks(std::uint32_t coreSize)
      : coreSize_(coreSize), bits_(((coreSize - 1) >> kBlockShift) / 64 + 1) {}
  void add(std::uint32_t address) {
    const std::uint32_t block = address >> kBlockShift;
    bits_[block / 64] |= std::uint64_t{1} << (block % 64);
  }
  // visit(first, end) for the addresses of each block, in order.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      for (std::uint64_t bits = bits_[i]; bits != 0; bits &= bits - 1) {
        const auto first = static_cast<std::uint32_t>((i * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)))
                                                      << kBlockShift);
        const std::uint32_t end = first + (std::uint32_t{1} << kBlockShift);
        visit(first, end < coreSize_ ? end : coreSize_);
      }
    }
  }

 private:
  std::uint32_t coreSize_;
  std::vector<std::uint64_t> bits_;
};

// The same battle on the plain path: the turn rules with Core::step. Notes
// in `written`, unless null, every address that a step wrote.
BattleResult stepBattle(Core& core, int firstMover, int programCount, std::int32_t budget, Blocks* written) {
  return core.runObserved(firstMover, programCount, budget, [written](int, const StepRecord& record) {
    if (written) {
      for (std::size_t i = 0; i < record.writeCount; ++i) {
        written->add(record.writes[i]);
      }
    }
  });
}

// The form of the battle loop from two bits of the input.
LoopForm loopForm(std::uint8_t bits) {
  switch (bits & 3) {
    case 1:
      return LoopForm::Plain;
    case 2:
      return LoopForm::LookAhead;
    default:
      return LoopForm::Chosen;
  }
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

// Compares the words of both cores from `first` up to `end`.
void compareWords(const Core& fast, const Core& stepped, std::uint32_t first, std::uint32_t end) {
  for (std::uint32_t address = first; address < end; ++address) {
    if (!(fast.word(address) == stepped.word(address))) {
      fuzzFailure("the battle loop and the steps leave the same core", "address " + std::to_string(address));
    }
  }
}

// The words of `core` from `first` up to `end` must be empty.
void checkCleared(const Core& core, std::uint32_t first, std::uint32_t end, const char* which) {
  for (std::uint32_t address = first; address < end; ++address) {
    if (!(core.word(address) == kEmptyInstruction)) {
      fuzzFailure("clearing a core that tracks its writes empties every word written",
                  std::string(which) + ", address " + std::to_string(address));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  const std::uint8_t sizeClass = input.byte();
  const std::uint16_t sizeBits = input.number<std::uint16_t>();
  const bool huge = sizeClass == 0;
  const std::uint32_t coreSize = huge ? kHugeSizes[sizeBits % kHugeSizes.size()] : sizeBits + 1u;
  const std::uint64_t seed = input.number<std::uint64_t>();
  Random random(seed);
  const bool anyField = (seed & 3) == 3;
  const std::uint8_t density = input.byte();
  // Bits 0-1: two programs, the first or (1) the second moving first, or
  // (3) one; 2-4: all set for a second program without a process; 5-6: the
  // loop's form.
  const std::uint8_t setup = input.byte();
  const int programCount = (setup & 3) == 3 ? 1 : 2;
  const int firstMover = programCount == 2 ? setup & 1 : 0;
  const bool secondEmpty = programCount == 2 && (setup & 0x1C) == 0x1C;
  const LoopForm form = loopForm(setup >> 5);
  const std::uint16_t budgetBits = input.number<std::uint16_t>();
  const std::int32_t givenBudget = budgetBits == 0xFFFF ? rules::kCycleBudget : 1 + budgetBits % kMaxBudget;

  std::array<Program, 2> programs;
  for (int p = 0; p < programCount; ++p) {
    Program& program = programs[static_cast<std::size_t>(p)];
    program.loadAddress = input.number<std::uint32_t>();
    program.startOffset = input.number<std::uint32_t>();
    const std::uint32_t count = 1 + input.byte() % kMaxProgramWords;
    for (std::uint32_t i = 0; i < count; ++i) {
      program.words.push_back(programWord(input, coreSize, anyField));
    }
  }

  // Density 0 leaves the core empty, 255 fills every word of a small core,
  // anything else writes a few hundred words at random addresses.
  std::vector<std::pair<std::uint32_t, Instruction>> background;
  if (density == 255 && coreSize <= kDenseLimit) {
    background.reserve(coreSize);
    for (std::uint32_t address = 0; address < coreSize; ++address) {
      background.emplace_back(address, randomWord(random, coreSize, anyField));
    }
  } else if (density != 0) {
    const std::uint32_t count = density % kSparseWords + 1;
    background.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t address = static_cast<std::uint32_t>(random.next() % coreSize);
      background.emplace_back(address, randomWord(random, coreSize, anyField));
    }
  }

  const std::array<Core*, 2> cores = coresOfSize(coreSize, huge);
  cores[0]->setLoopForm(form);
  for (Core* core : cores) {
    for (const auto& [address, word] : background) {
      core->setWord(address, word);
    }
    for (int p = 0; p < programCount; ++p) {
      if (p == 1 && secondEmpty) continue;
      const Program& program = programs[static_cast<std::size_t>(p)];
      core->load(program.words, program.loadAddress, p, program.startOffset);
    }
  }

  // Where the setup wrote, in a core that is compared by blocks.
  std::unique_ptr<Blocks> written;
  if (coreSize > kWholeCompareWords) {
    written = std::make_unique<Blocks>(coreSize);
    for (const auto& [address, word] : background) {
      written->add(address);
    }
    for (int p = 0; p < programCount; ++p) {
      if (p == 1 && secondEmpty) continue;
      const Program& program = programs[static_cast<std::size_t>(p)];
      for (std::size_t i = 0; i < program.words.size(); ++i) {
        written->add(static_cast<std::uint32_t>((std::uint64_t{program.loadAddress} % coreSize + i) % coreSize));
      }
    }
  }

  const bool loopTakes = programCount == 2 && !secondEmpty && cores[0]->fieldsInRange();
  const std::int32_t budget = loopTakes ? givenBudget : std::min(givenBudget, kPlainBudget);
  const BattleResult fast = cores[0]->runBattle(firstMover, programCount, budget);
  const BattleResult stepped = stepBattle(*cores[1], firstMover, programCount, budget, written.get());

  const std::string results = "battle loop: " + std::to_string(fast.executed) + " executed, steps: " +
                              std::to_string(stepped.executed) + " executed";
  fuzzCheck(fast.executed == stepped.executed, "the battle loop executes as many instructions as the steps", results);
  fuzzCheck(fast.alive == stepped.alive, "the battle loop and the steps leave the same programs alive", results);
  fuzzCheck(fast.returned == stepped.returned && fast.returnValue == stepped.returnValue,
            "the battle loop and the steps return the same value", results);
  for (int p = 0; p < 2; ++p) {
    compareQueues(cores[0]->queue(p), cores[1]->queue(p), p);
  }
  if (!written) {
    compareWords(*cores[0], *cores[1], 0, coreSize);
    return 0;
  }
  written->forEach([&](std::uint32_t first, std::uint32_t end) { compareWords(*cores[0], *cores[1], first, end); });
  if (cores[0]->tracksWrites()) {
    for (Core* core : cores) {
      core->clear();
    }
    written->forEach([&](std::uint32_t first, std::uint32_t end) {
      checkCleared(*cores[0], first, end, "battle loop");
      checkCleared(*cores[1], first, end, "steps");
    });
  }
  return 0;
}
