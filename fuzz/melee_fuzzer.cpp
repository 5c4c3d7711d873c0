// Battles of many warriors in the battle loop against the plain '94 turns.
// A random core of a random size and process limit holds W warriors (1 ...
// 12, sometimes 36) of random words; one copy plays the battle with the
// fast path (Core::runMelee, which runs the loop's form for many and the
// loop's duel of the last two), the other the same battle one recorded
// step at a time (Core::runMeleeObserved). Both must end with the same
// result, core, queues and P-spaces, and every field below the core size. Either the rounds of a MeleeMatch, the
// warriors placed by the hills' rules, or one battle with chosen places, a
// chosen first mover and budget, words left in the core around the
// warriors, and P-spaces of random cells. The input, read front to back
// (missing bytes read as zero):
//
//   warriors             1 ... 12 mostly, 13 ... 36 or exactly 36 now and then
//   size                 the core size, 1 ... 8192 (at least W in a match)
//   processes            the process limit, 1 ... 248 or one of a few up to 16384
//   cycles               1 ... 1000 turns of each warrior, the budget W times that
//   P-space size         0 ... 255 cells, at most the core size
//   distance             a match's least distance of two warriors' first words
//   flags                the loop's form (chosen, or plain or look-ahead
//                        throughout); a match or one battle; a match's
//                        rounds, 1 ... 3; the core's queues beyond W, 0 ... 3;
//                        whether a match's fast rounds are played apart
//   seed                 the core's other words, the P-space cells, and a
//                        program's words once the input runs out
//   random               a match's first random value
//   first, budget        one battle's first mover and executions
//   per warrior: PIN (0: none), for one battle its load address and whether
//   it is left out (no process), start offset, word count and whether the
//   words follow (else they are drawn from the seed), then the words, each
//   as 7 bytes: opcode, modifier and A-mode, B-mode, the A- and B-field as
//   signed offsets
//
// Cores are kept from input to input and cleared, as a match reuses its
// core from round to round (see engine94_fuzzer.cpp).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "byte_reader.h"
#include "core.h"
#include "fuzz_check.h"
#include "hill_settings.h"
#include "instruction_set.h"
#include "melee_match.h"
#include "recently_used.h"

namespace {

constexpr std::uint32_t kMaxCoreSize = 8192;
constexpr std::uint32_t kMaxCycles = 1000;
constexpr std::uint32_t kMaxProgramWords = 32;
constexpr std::size_t kPairsKept = 8;
// Process limits beyond a run's steps of a warrior, up to the hills' 8000
// and past it.
constexpr std::array<std::uint32_t, 8> kLargeProcessLimits{512, 1024, 1025, 1500, 2048, 4096, 8000, 16384};
constexpr std::uint32_t kOpcodes94 = instruction_set::opcodeCount(Rules::icws94);
constexpr std::uint32_t kModes94 = instruction_set::modeCount(Rules::icws94);

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Mostly an opcode or mode of the '94 lists, drawn from all of them.
Opcode opcodeOf(std::uint64_t bits) {
  return static_cast<Opcode>((bits & 0x80) ? bits & 0x1F : (bits & 0x1F) % kOpcodes94);
}
AddressMode modeOf(std::uint64_t bits, bool any) {
  return static_cast<AddressMode>(any ? bits & 7 : (bits & 7) % kModes94);
}

std::uint32_t offsetField(std::int64_t offset, std::uint32_t coreSize) {
  const std::int64_t size = coreSize;
  return static_cast<std::uint32_t>((offset % size + size) % size);
}

// A word with residue fields that are often near 0 or near the core's end.
Instruction randomWord(std::uint64_t& state, std::uint32_t coreSize) {
  const std::uint64_t bits = splitmix(state);
  const auto field = [&](std::uint64_t b) {
    const auto value = static_cast<std::uint32_t>(b >> 4);
    return (b & 3) == 0 ? offsetField(static_cast<std::int64_t>(value % 17) - 8, coreSize) : value % coreSize;
  };
  // An opcode outside the list in one word of 8.
  return makeInstruction(opcodeOf((bits & 0x1F) | ((bits & 0x380) == 0x380 ? 0x80 : 0)),
                         static_cast<Modifier>((bits >> 9) & 7), modeOf(bits >> 12, bits & 0x8000), field(bits >> 16),
                         modeOf(bits >> 13, bits & 0x10000), field(bits >> 40));
}

// A random program word: three in eight jump, split or loop back to a
// word before them in the program (or just before it), so that random programs
// live long enough to fill their queues and meet each other.
Instruction randomProgramWord(std::uint64_t& state, std::uint32_t coreSize, std::uint32_t index) {
  const std::uint64_t bits = splitmix(state);
  if ((bits & 7) >= 3) {
    return randomWord(state, coreSize);
  }
  constexpr std::array<Opcode, 4> kBack{Opcode::JMP, Opcode::SPL, Opcode::DJN, Opcode::JMN};
  return makeInstruction(kBack[bits >> 3 & 3], static_cast<Modifier>(bits >> 5 & 7), AddressMode::Direct,
                         offsetField(-static_cast<std::int64_t>((bits >> 8 & 63) % (index + 2)), coreSize),
                         modeOf(bits >> 16, false), static_cast<std::uint32_t>(bits >> 32) % coreSize);
}

// A program word from 7 input bytes, or a random one when the program's
// words are random or the input runs out.
Instruction programWord(ByteReader& input, bool fromInput, std::uint64_t& state, std::uint32_t coreSize,
                        std::uint32_t index) {
  if (!fromInput || input.remaining() < 7) {
    return randomProgramWord(state, coreSize, index);
  }
  const std::uint8_t op = input.byte();
  const std::uint8_t modes = input.byte();
  const std::uint8_t more = input.byte();
  const auto aOffset = static_cast<std::int16_t>(input.number<std::uint16_t>());
  const auto bOffset = static_cast<std::int16_t>(input.number<std::uint16_t>());
  return makeInstruction(opcodeOf(op), static_cast<Modifier>(modes & 7), modeOf(modes >> 3, modes & 0x80),
                         offsetField(aOffset, coreSize), modeOf(more, more & 0x80), offsetField(bOffset, coreSize));
}

struct Warrior {
  std::vector<Instruction> words;
  std::uint32_t startOffset = 0;
  std::optional<std::int64_t> pin;
  std::uint32_t loadAddress = 0;
  bool absent = false;
};

// Two cleared cores of `coreSize` words, `maxProcesses` processes a
// program and `programs` queues: kept from an earlier input or made now.
std::array<Core*, 2> coresFor(std::uint32_t coreSize, std::uint32_t maxProcesses, std::uint32_t programs) {
  using Pair = std::array<std::unique_ptr<Core>, 2>;
  static RecentlyUsed<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, Pair> kept(kPairsKept);
  Pair& pair = kept.get({coreSize, maxProcesses, programs}, [&] {
    Pair made{Core::create(coreSize, Rules::icws94, maxProcesses, programs),
              Core::create(coreSize, Rules::icws94, maxProcesses, programs)};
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

std::string describe(const MeleeResult& fast, const MeleeResult& plain) {
  return "loop: alive " + std::to_string(fast.alive) + ", " + std::to_string(fast.executed) +
         " executed; plain turns: alive " + std::to_string(plain.alive) + ", " + std::to_string(plain.executed) +
         " executed";
}

// The result, every queue and every word of the two cores agree.
void checkSame(const std::array<Core*, 2>& cores, const MeleeResult& fast, const MeleeResult& plain,
               const std::string& where) {
  fuzzCheck(fast == plain, "the loop and the plain turns end the battle the same way", where + describe(fast, plain));
  for (int p = 0; p < cores[0]->programCount(); ++p) {
    fuzzCheck(cores[0]->queue(p).entries() == cores[1]->queue(p).entries(), "the queues hold the same processes",
              where + "program " + std::to_string(p) + "; " + describe(fast, plain));
  }
  const std::uint32_t size = cores[0]->coreSize();
  for (std::uint32_t address = 0; address < size; ++address) {
    const Instruction word = cores[0]->word(address);
    if (!(word == cores[1]->word(address))) {
      fuzzFailure("the loop and the plain turns leave the same core",
                  where + "address " + std::to_string(address) + "; " + describe(fast, plain));
    }
    if (word.aField() >= size || word.bField() >= size) {
      fuzzFailure("every field stays below the core size", where + "address " + std::to_string(address));
    }
  }
}

// The P-spaces of one battle: each warrior's result cell, and the other
// cells of the first named with its PIN, which the others with it share.
struct PSpaces {
  std::vector<std::uint32_t> results;
  std::vector<std::vector<std::uint32_t>> cells;  // by owner
  std::vector<std::size_t> owners;

  PSpaceView view(std::size_t warrior, std::uint32_t size) {
    return {cells[owners[warrior]].data(), &results[warrior], size};
  }
  bool operator==(const PSpaces&) const = default;
};

// The rounds of a match of the warriors, placed by the hills' rules. With
// `apart`, when no warrior reads P-space, the fast match plays each round
// as a round played apart from the others (MeleeMatch::playPlaced), whose
// P-space it leaves as it was.
void playMatch(const HillSettings& settings, const std::vector<Warrior>& warriors, std::int32_t firstRandom, int rounds,
               bool apart, std::array<Core*, 2> cores) {
  const auto count = warriors.size();
  std::vector<MatchProgram> programs;
  for (const Warrior& warrior : warriors) {
    programs.push_back(MatchProgram{warrior.words, warrior.startOffset, warrior.pin});
  }
  std::vector<std::int64_t> points(count + 1, 0);
  for (std::size_t s = 1; s <= count; ++s) {
    points[s] = static_cast<std::int64_t>((count * count - 1) / s);
  }
  MeleeMatch fast(settings, programs, points, firstRandom);
  MeleeMatch plain(settings, programs, points, firstRandom);
  apart = apart && std::ranges::none_of(programs, readsPSpace);
  MeleePlacements placements(settings, static_cast<std::uint32_t>(count), firstRandom);
  for (int round = 0; round < rounds; ++round) {
    const std::string where = "round " + std::to_string(round) + ": ";
    const MeleeSetup setup = apart ? placements.next() : fast.setup();
    fuzzCheck(setup.load == plain.setup().load && setup.first == plain.setup().first,
              "both matches place a round the same way", where);
    const MeleeResult one = apart ? fast.playPlaced(*cores[0], setup) : fast.play(*cores[0]);
    const MeleeResult two = plain.playObserved(*cores[1], [](int, const StepRecord&) {});
    checkSame(cores, one, two, where);
    for (std::size_t w = 0; w < count; ++w) {
      const MeleeTally& a = fast.tallies()[w];
      const MeleeTally& b = plain.tallies()[w];
      fuzzCheck(a.points == b.points && a.survivedWith == b.survivedWith && a.losses == b.losses,
                "both matches tally the same", where + "warrior " + std::to_string(w));
      for (std::uint32_t cell = apart ? 1 : 0; cell < settings.pSpaceSize; ++cell) {
        const auto i = static_cast<int>(w);
        fuzzCheck(fast.pSpace().cell(i, cell) == plain.pSpace().cell(i, cell), "both matches leave the same P-space",
                  where + "warrior " + std::to_string(w) + ", cell " + std::to_string(cell));
      }
    }
  }
}

// One battle of the warriors at their chosen places, with other words in
// the core and random P-spaces.
void playBattle(const HillSettings& settings, const std::vector<Warrior>& warriors, int first, std::int32_t budget,
                std::uint64_t& state, std::array<Core*, 2> cores) {
  const std::uint32_t coreSize = settings.coreSize;
  const std::uint32_t background = static_cast<std::uint32_t>(splitmix(state) % 512);
  for (std::uint32_t i = 0; i < background; ++i) {
    const auto address = static_cast<std::uint32_t>(splitmix(state) % coreSize);
    const Instruction word = randomWord(state, coreSize);
    for (Core* core : cores) core->setWord(address, word);
  }
  std::array<PSpaces, 2> pSpaces;
  PSpaces& p0 = pSpaces[0];
  p0.owners.resize(warriors.size());
  p0.cells.resize(warriors.size());
  for (std::size_t w = 0; w < warriors.size(); ++w) {
    p0.owners[w] = w;
    for (std::size_t before = 0; before < w; ++before) {
      if (warriors[w].pin && warriors[before].pin == warriors[w].pin) {
        p0.owners[w] = p0.owners[before];
        break;
      }
    }
    p0.results.push_back(static_cast<std::uint32_t>(splitmix(state) % coreSize));
    if (p0.owners[w] == w) {
      p0.cells[w].resize(settings.pSpaceSize);
      for (std::uint32_t& cell : p0.cells[w]) cell = static_cast<std::uint32_t>(splitmix(state) % coreSize);
    }
  }
  pSpaces[1] = pSpaces[0];
  for (std::size_t w = 0; w < warriors.size(); ++w) {
    const Warrior& warrior = warriors[w];
    for (std::size_t c = 0; c < 2; ++c) {
      if (!warrior.absent) {
        cores[c]->load(warrior.words, warrior.loadAddress, static_cast<int>(w), warrior.startOffset);
      }
      cores[c]->setPSpace(static_cast<int>(w), pSpaces[c].view(w, settings.pSpaceSize));
    }
  }
  const int count = static_cast<int>(warriors.size());
  const MeleeResult one = cores[0]->runMelee(first, count, budget);
  const MeleeResult two = cores[1]->runMeleeObserved(first, count, budget, [](int, const StepRecord&) {});
  checkSame(cores, one, two, "");
  fuzzCheck(pSpaces[0] == pSpaces[1], "the loop and the plain turns leave the same P-space", describe(one, two));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  const std::uint8_t many = input.byte();
  const std::uint32_t count = many < 224 ? 1u + many % 12u : many < 248 ? 13u + many % 24u : rules::kMostWarriors;
  std::uint32_t coreSize = 1u + input.number<std::uint16_t>() % kMaxCoreSize;
  const std::uint8_t processes = input.byte();
  const std::uint32_t maxProcesses = processes < 248 ? processes + 1u : kLargeProcessLimits[processes - 248u];
  const std::uint32_t cycles = 1u + input.number<std::uint16_t>() % kMaxCycles;
  const std::uint8_t pSpaceByte = input.byte();
  const std::uint8_t distanceByte = input.byte();
  const std::uint8_t flags = input.byte();
  const LoopForm form = (flags & 3) == 1 ? LoopForm::Plain : (flags & 3) == 2 ? LoopForm::LookAhead : LoopForm::Chosen;
  const bool match = (flags & 4) == 0;
  const int rounds = 1 + (flags >> 3 & 3) % 3;
  const std::uint32_t programs = std::min(std::max(count, 2u) + (flags >> 5 & 3), rules::kMostWarriors);
  std::uint64_t state = input.number<std::uint64_t>();
  const std::int32_t firstRandom = static_cast<std::int32_t>(1 + input.number<std::uint32_t>() % 2147483646u);
  const int first = static_cast<int>(input.byte() % count);
  const std::int32_t budget = static_cast<std::int32_t>(1 + input.number<std::uint32_t>() % (count * cycles));

  if (match) {
    coreSize = std::max(coreSize, count);
  }
  const std::uint32_t minDistance = 1 + distanceByte % std::max(1u, coreSize / std::max(count, 2u));
  const HillSettings settings{"fuzz",
                              coreSize,
                              maxProcesses,
                              cycles,
                              kMaxProgramWords,
                              minDistance,
                              std::min<std::uint32_t>(pSpaceByte, coreSize),
                              RuleSet::duel,
                              Language::redcode94,
                              Arithmetic::c};

  std::vector<Warrior> warriors(count);
  for (Warrior& warrior : warriors) {
    const std::uint8_t pin = input.byte();
    if (pin != 0) warrior.pin = pin % 4;
    if (!match) {
      warrior.loadAddress = input.number<std::uint16_t>() % coreSize;
      warrior.absent = input.byte() == 255;
    }
    warrior.startOffset = input.byte();
    const std::uint8_t words = input.byte();
    warrior.words.resize(1 + (words & 0x7F) % kMaxProgramWords);
    for (std::uint32_t i = 0; i < warrior.words.size(); ++i) {
      warrior.words[i] = programWord(input, (words & 0x80) != 0, state, coreSize, i);
    }
  }

  const std::array<Core*, 2> cores = coresFor(coreSize, maxProcesses, programs);
  cores[0]->setLoopForm(form);
  if (match) {
    playMatch(settings, warriors, firstRandom, rounds, (flags & 0x80) != 0, cores);
  } else {
    playBattle(settings, warriors, first, budget, state, cores);
  }
  return 0;
}
