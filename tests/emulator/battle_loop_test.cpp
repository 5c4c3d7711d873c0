// The battle loop (Core::runBattle) keeps its state in locals and may take
// short cuts that Core::step, the plain statement of the rules, does not.
// Here both play random cores side by side, and the loop must leave the same
// core, queues and RET state as the same turns of Core::step, after every
// stretch of turns.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "core.h"
#include "engine_test_support.h"

namespace {

using engine_test::makeCore;
using Random = std::mt19937;

std::uint32_t below(Random& random, std::uint32_t bound) {
  return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
}

// A field: mostly a residue, near 0 or near the core's end, sometimes (in
// cores that allow it) any 25-bit value: fields read from a file need not be
// residues, and a core holding one runs its battles in the plain loop.
std::uint32_t field(Random& random, std::uint32_t coreSize, bool anyField) {
  switch (below(random, 8)) {
    case 0:
      return anyField ? below(random, layout::kFieldLimit) : below(random, coreSize);
    case 1:
    case 2:
      return coreSize - 1 - below(random, std::min<std::uint32_t>(coreSize, 4));
    case 3:
      return below(random, std::min<std::uint32_t>(coreSize, 4));
    default:
      return below(random, coreSize);
  }
}

// A word of any opcode and mode, the named ones more often.
Instruction randomWord(Random& random, std::uint32_t coreSize, bool anyField) {
  const std::uint32_t opcode = below(random, 8) == 0 ? below(random, 32) : below(random, 15);
  const auto mode = [&] { return below(random, 8) == 0 ? below(random, 8) : below(random, 5); };
  const std::uint32_t aMode = mode();
  const std::uint32_t bMode = mode();
  return makeInstruction(static_cast<Opcode>(opcode), static_cast<Modifier>(below(random, 8)),
                         static_cast<AddressMode>(aMode), field(random, coreSize, anyField),
                         static_cast<AddressMode>(bMode), field(random, coreSize, anyField));
}

// The same battle on the plain path: the turn rules with Core::step.
BattleResult plainBattle(Core& core, int firstMover, int programCount, std::int32_t budget) {
  return core.runObserved(firstMover, programCount, budget, [](int, const StepRecord&) {});
}

void expectSameState(const Core& loop, const Core& plain) {
  ASSERT_EQ(loop.returned(), plain.returned());
  ASSERT_EQ(loop.returnValue(), plain.returnValue());
  for (int i = 0; i < 2; ++i) {
    const ProcessQueue& a = loop.queue(i);
    const ProcessQueue& b = plain.queue(i);
    SCOPED_TRACE("queue " + std::to_string(i));
    ASSERT_EQ(a.head(), b.head());
    ASSERT_EQ(a.tail(), b.tail());
    for (std::uint32_t slot = a.head(); slot != a.tail();) {
      slot = (slot + 1) % ProcessQueue::kCapacity;
      ASSERT_EQ(a.slot(slot), b.slot(slot)) << "slot " << slot;
    }
  }
  for (std::uint32_t address = 0; address < loop.coreSize(); ++address) {
    ASSERT_EQ(loop.word(address), plain.word(address)) << "address " << address;
  }
}

// The forms of the loop: each test runs through both, and through the
// choice between them, which moves from one to the other as processes come
// and go.
constexpr LoopForm kLoopForms[] = {LoopForm::Chosen, LoopForm::Plain, LoopForm::LookAhead};
std::string formName(LoopForm form) {
  switch (form) {
    case LoopForm::Plain:
      return "plain form";
    case LoopForm::LookAhead:
      return "look-ahead form";
    default:
      return "forms chosen";
  }
}

struct Shape {
  const char* name;
  std::uint32_t coreSize;
  std::uint32_t queueLength;  // processes of each program at the start (at most)
  int trials;
};

TEST(BattleLoopTest, AgreesWithTheStepOnRandomCores) {
  const Shape kShapes[] = {
      {"one word", 1, 3, 20},
      {"tiny", 7, 5, 40},
      {"small", 64, 20, 100},
      {"usual", 8000, 50, 40},
      {"full queues", 200, ProcessQueue::kCapacity - 1, 20},
      {"huge, tracked", Core::kTrackedCoreWords, 10, 4},
  };
  Random random(20240611);
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    for (int trial = 0; trial < shape.trials; ++trial) {
      const LoopForm form = kLoopForms[trial % 3];
      SCOPED_TRACE("trial " + std::to_string(trial) + ", " + formName(form));
      const std::unique_ptr<Core> looped = makeCore(shape.coreSize);
      const std::unique_ptr<Core> stepped = makeCore(shape.coreSize);
      looped->setLoopForm(form);
      Core& loop = *looped;
      Core& plain = *stepped;
      // Code in every word of a small core; in a large one, at 4000 places,
      // where the processes start. Every other trial holds only residues.
      const bool anyField = trial % 2 == 1;
      std::vector<std::uint32_t> written;
      for (std::uint32_t i = 0; i < std::min<std::uint32_t>(shape.coreSize, 4000); ++i) {
        written.push_back(shape.coreSize <= 4000 ? i : below(random, shape.coreSize));
        const Instruction word = randomWord(random, shape.coreSize, anyField);
        loop.setWord(written.back(), word);
        plain.setWord(written.back(), word);
      }
      for (int program = 0; program < 2; ++program) {
        const std::uint32_t processes = 1 + below(random, shape.queueLength);
        for (std::uint32_t i = 0; i < processes; ++i) {
          const std::uint32_t pc = written[below(random, static_cast<std::uint32_t>(written.size()))];
          loop.queue(program).push(pc);
          plain.queue(program).push(pc);
        }
      }
      // The trial stops after the first stretch in which a program dies (RET
      // is one way).
      const int programCount = 1 + static_cast<int>(below(random, 2));
      int firstMover = static_cast<int>(below(random, static_cast<std::uint32_t>(programCount)));
      for (int stretch = 0; stretch < 20; ++stretch) {
        const auto budget = static_cast<std::int32_t>(1 + below(random, 300));
        const BattleResult a = loop.runBattle(firstMover, programCount, budget);
        const BattleResult b = plainBattle(plain, firstMover, programCount, budget);
        ASSERT_EQ(a.alive, b.alive) << "stretch " << stretch;
        ASSERT_EQ(a.executed, b.executed) << "stretch " << stretch;
        ASSERT_NO_FATAL_FAILURE(expectSameState(loop, plain)) << "stretch " << stretch;
        if (a.survivors() < programCount) {
          break;
        }
        firstMover = (firstMover + a.executed) % programCount;
      }
    }
  }
}

// Programs that live for whole battles, so that the loop runs for tens of
// thousands of steps: over them it keeps its queues in buffers of its own,
// which it compacts every few thousand steps, and fills them to the limit.
TEST(BattleLoopTest, AgreesWithTheStepOverWholeBattles) {
  constexpr std::uint32_t kSize = 8000;
  const engine_test::LivingWarriors warriors = engine_test::livingWarriors(kSize);
  const std::vector<Instruction>& imp = warriors.imp;
  const std::vector<Instruction>& splitter = warriors.splitter;
  const std::vector<Instruction>& dwarf = warriors.stone;
  struct Pairing {
    const char* name;
    const std::vector<Instruction>& first;
    const std::vector<Instruction>& second;
  };
  const Pairing kPairings[] = {
      {"imp, imp", imp, imp},
      {"splitter, splitter", splitter, splitter},
      {"splitter, dwarf", splitter, dwarf},
      {"dwarf, imp", dwarf, imp},
  };
  Random random(20261217);
  for (const auto& [pairing, form] : [&] {
         std::vector<std::pair<Pairing, LoopForm>> runs;
         for (const Pairing& p : kPairings) {
           for (const LoopForm f : kLoopForms) {
             runs.emplace_back(p, f);
           }
         }
         return runs;
       }()) {
    SCOPED_TRACE(std::string(pairing.name) + ", " + formName(form));
    const std::unique_ptr<Core> looped = makeCore(kSize);
    const std::unique_ptr<Core> stepped = makeCore(kSize);
    looped->setLoopForm(form);
    // Random code around the programs, for the imps to run into.
    for (int i = 0; i < 300; ++i) {
      const std::uint32_t address = 100 + below(random, kSize - 200);
      const Instruction code = randomWord(random, kSize, false);
      looped->setWord(address, code);
      stepped->setWord(address, code);
    }
    looped->load(pairing.first, 0, 0);
    stepped->load(pairing.first, 0, 0);
    looped->load(pairing.second, 4000, 1);
    stepped->load(pairing.second, 4000, 1);
    int firstMover = 1;
    for (const std::int32_t budget : {4095, 4097, 30000, 80001}) {
      const BattleResult a = looped->runBattle(firstMover, 2, budget);
      const BattleResult b = plainBattle(*stepped, firstMover, 2, budget);
      ASSERT_EQ(a.alive, b.alive) << "budget " << budget;
      ASSERT_EQ(a.executed, b.executed) << "budget " << budget;
      ASSERT_NO_FATAL_FAILURE(expectSameState(*looped, *stepped)) << "budget " << budget;
      if (a.survivors() < 2) {
        break;
      }
      firstMover = (firstMover + a.executed) % 2;
    }
  }
}

// The loop resolves the other program's next step (its word and handler)
// before a step runs. Here each step writes the word that the other program
// executes next, in each way a step can write a word, and the other's step
// must see the word as written: a new kind, or new fields of the same kind.
// The writer is program 0 and program 1, and moves first or second (the
// loop's handlers of the first mover and of the other).
TEST(BattleLoopTest, AgreesWhenAStepWritesTheOthersNextWord) {
  using engine_test::w;
  using engine_test::kDir;
  using engine_test::kImm;
  using engine_test::kDec;
  using engine_test::kInc;
  using engine_test::kInd;
  constexpr std::uint32_t kSize = 100;
  constexpr std::uint32_t kWriter = 10;
  constexpr std::uint32_t kVictim = 50;  // the writer's word + 40
  struct Case {
    const char* name;
    Instruction writer;
    Instruction victim;
    Instruction afterWriter;  // the word after the writer's, at 11
  };
  const Instruction imp = w(Opcode::MOV, kDir, 0, kDir, 1, Modifier::I);
  const Case kCases[] = {
      {"MOV.I copies a DAT over it", w(Opcode::MOV, kDir, 5, kDir, 40, Modifier::I),
       w(Opcode::JMP, kDir, 0, kDir, 0), imp},
      {"MOV.I copies a word of the same kind and other fields over it", w(Opcode::MOV, kDir, 1, kDir, 40, Modifier::I),
       imp, w(Opcode::MOV, kDir, 0, kDir, 7, Modifier::I)},
      {"ADD.AB raises its B-field", w(Opcode::ADD, kImm, 3, kDir, 40, Modifier::AB), imp, imp},
      {"ADD.F changes both fields", w(Opcode::ADD, kDir, 1, kDir, 40, Modifier::F), imp,
       w(Opcode::DAT, kDir, 2, kDir, 3)},
      {"a B pre-decrement lowers its B-field", w(Opcode::JMP, kDir, 0, kDec, 40),
       w(Opcode::MOV, kDir, 0, kDir, 2, Modifier::I), imp},
      {"an A post-increment raises its B-field", w(Opcode::JMP, kInc, 40, kDir, 0), imp, imp},
      {"a DAT's pre-decrement, as its process ends", w(Opcode::DAT, kDec, 40, kImm, 0),
       w(Opcode::MOV, kDir, 0, kDir, 1, Modifier::I), imp},
      {"MOV.AB through a pointer writes its B-field", w(Opcode::MOV, kImm, 9, kInd, 1, Modifier::AB), imp,
       w(Opcode::DAT, kDir, 0, kDir, 39)},
      {"DJN lowers its B-field", w(Opcode::DJN, kDir, 0, kDir, 40), imp, imp},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int writer = 0; writer < 2; ++writer) {
      for (const bool writerFirst : {true, false}) {
        for (const LoopForm form : kLoopForms) {
          SCOPED_TRACE("writer is program " + std::to_string(writer) + (writerFirst ? ", first, " : ", second, ") +
                       formName(form));
          const std::unique_ptr<Core> looped = makeCore(kSize);
          const std::unique_ptr<Core> stepped = makeCore(kSize);
          looped->setLoopForm(form);
          for (Core* core : {looped.get(), stepped.get()}) {
            core->setWord(kWriter, c.writer);
            core->setWord(kWriter + 1, c.afterWriter);
            core->setWord(kVictim - 1, w(Opcode::JMP, kDir, 1, kDir, 0));
            core->setWord(kVictim, c.victim);
            core->queue(writer).push(kWriter);
            // A second process, so that the writer lives on after a DAT.
            core->queue(writer).push(kWriter + 1);
            // Moving first, the victim's first step leads on to its word.
            core->queue(1 - writer).push(writerFirst ? kVictim : kVictim - 1);
          }
          const int firstMover = writerFirst ? writer : 1 - writer;
          for (const std::int32_t budget : {8, 5}) {
            const BattleResult a = looped->runBattle(firstMover, 2, budget);
            const BattleResult b = plainBattle(*stepped, firstMover, 2, budget);
            ASSERT_EQ(a.alive, b.alive) << "budget " << budget;
            ASSERT_EQ(a.executed, b.executed) << "budget " << budget;
            ASSERT_NO_FATAL_FAILURE(expectSameState(*looped, *stepped)) << "budget " << budget;
            if (a.survivors() < 2) {
              break;
            }
          }
        }
      }
    }
  }
}

}  // namespace
