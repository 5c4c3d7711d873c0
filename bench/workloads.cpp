#include "workloads.h"

#include <array>
#include <limits>

#include "decoded_instruction.h"
#include "hill_settings.h"
#include "modular.h"

namespace bench {
namespace {

Instruction word(Opcode opcode, Modifier modifier, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
                 std::uint32_t bField) {
  return makeInstruction(opcode, modifier, aMode, aField, bMode, bField);
}

constexpr auto kDirect = AddressMode::Direct;
constexpr auto kImmediate = AddressMode::Immediate;
constexpr auto kIndirect = AddressMode::Indirect;
constexpr auto kPreDecrement = AddressMode::PreDecrement;

// MOV.I $0, $1: copies itself to the next word and runs on through the core.
std::vector<Instruction> imp() { return {word(Opcode::MOV, Modifier::I, kDirect, 0, kDirect, 1)}; }

// A boxed dwarf: eight words that bomb the words 10, 14, ... 46 after their
// start, ten at a time, then reset their pointer and counter and start over:
// ADD, MOV through a pointer, DJN, MOV of immediates and JMP. They never reach
// another program placed at least 100 words away, so every round is a draw.
std::vector<Instruction> boxedDwarf(std::uint32_t coreSize) {
  const auto back = [coreSize](std::uint32_t n) { return coreSize - n; };
  return {
      word(Opcode::ADD, Modifier::AB, kImmediate, 4, kDirect, 6),        // 0: pointer += 4
      word(Opcode::MOV, Modifier::I, kDirect, 5, kIndirect, 5),          // 1: bomb through it
      word(Opcode::DJN, Modifier::B, kDirect, back(2), kDirect, 5),      // 2: ten times
      word(Opcode::MOV, Modifier::AB, kImmediate, 0, kDirect, 3),        // 3: reset the pointer
      word(Opcode::MOV, Modifier::AB, kImmediate, 10, kDirect, 3),       // 4: reset the counter
      word(Opcode::JMP, Modifier::B, kDirect, back(5), kDirect, 0),      // 5: start over
      word(Opcode::DAT, Modifier::F, kImmediate, 0, kImmediate, 0),      // 6: pointer
      word(Opcode::DAT, Modifier::F, kImmediate, 0, kImmediate, 10),     // 7: counter
  };
}

// SPL $0 / JMP $-1: fills its queue with 7999 processes; further pushes drop.
std::vector<Instruction> splitter(std::uint32_t coreSize) {
  return {word(Opcode::SPL, Modifier::B, kDirect, 0, kDirect, 0),
          word(Opcode::JMP, Modifier::B, kDirect, coreSize - 1, kDirect, 0)};
}

// A paper: copies sixteen words from its second on (its code and the nine
// words after it) to a distance of a few hundred words, then starts a process
// at the copy and makes the next copy further on, forever. Processes that
// share a copy share its counter, and copies of both programs run the same
// code wherever they land: a round runs with about 1,400 processes per
// program on average and ends with over 3,000, nearly always drawn.
std::vector<Instruction> paper(std::uint32_t coreSize) {
  const auto back = [coreSize](std::uint32_t n) { return coreSize - n; };
  return {
      word(Opcode::JMP, Modifier::B, kDirect, 1, kImmediate, 0),         // 0: start; then the copy counter
      word(Opcode::MOV, Modifier::AB, kImmediate, 16, kDirect, back(1)),  // 1: sixteen words to copy
      word(Opcode::MOV, Modifier::I, kIndirect, back(2), kPreDecrement, 5),  // 2: copy one, last first
      word(Opcode::DJN, Modifier::B, kDirect, back(1), kDirect, back(3)),    // 3: until all are copied
      word(Opcode::SPL, Modifier::B, kIndirect, 3, kDirect, 0),          // 4: a process at the copy
      word(Opcode::ADD, Modifier::AB, kImmediate, 251, kDirect, 2),  // 5: the next copy further on
      word(Opcode::JMP, Modifier::B, kDirect, back(5), kDirect, 0),      // 6: again
      word(Opcode::DAT, Modifier::F, kImmediate, 0, kImmediate, 300),    // 7: where the copy goes
  };
}

// A scanner: steps a pointer through the core seven words at a time and bombs
// the first word it finds with a non-zero B-field, then scans on.
std::vector<Instruction> scanner(std::uint32_t coreSize) {
  const auto back = [coreSize](std::uint32_t n) { return coreSize - n; };
  return {
      word(Opcode::ADD, Modifier::AB, kImmediate, 7, kDirect, 4),  // 0: pointer += 7
      word(Opcode::JMZ, Modifier::B, kDirect, back(1), kIndirect, 3),  // 1: nothing there: on
      word(Opcode::MOV, Modifier::I, kDirect, 3, kIndirect, 2),    // 2: bomb it
      word(Opcode::JMP, Modifier::B, kDirect, back(3), kDirect, 0),  // 3: scan on
      word(Opcode::DAT, Modifier::F, kImmediate, 0, kImmediate, 10),  // 4: pointer
      word(Opcode::DAT, Modifier::F, kImmediate, 0, kImmediate, 0),   // 5: bomb
  };
}

// A dwarf: bombs every fourth word of the whole core, never its own code.
std::vector<Instruction> dwarf(std::uint32_t coreSize) {
  const auto back = [coreSize](std::uint32_t n) { return coreSize - n; };
  return {
      word(Opcode::ADD, Modifier::AB, kImmediate, 4, kDirect, 3),
      word(Opcode::MOV, Modifier::I, kDirect, 2, kIndirect, 2),
      word(Opcode::JMP, Modifier::B, kDirect, back(2), kDirect, 0),
      word(Opcode::DAT, Modifier::F, kImmediate, 0, kImmediate, 0),
  };
}

// The classic replicator: copies twelve words from its second on (its code
// but word 0, and the five empty words after it) some 800 words on, starts a
// process at the copy, and goes again with the target 653 words further.
// Word 0 is a JMP so that it starts at word 0; it then serves as the copy
// counter. Every copy runs the same code, so the processes of one program
// execute all its words in turn.
//   JMP.B $1, $0 / MOV.AB #12, $-1 / MOV.I @-2, <5 / DJN.B $-1, $-3 /
//   SPL.B @3, $0 / ADD.AB #653, $2 / JMZ.B $-5, $-6 / DAT.F #0, #833
std::vector<Instruction> classicPaper(std::uint32_t coreSize) {
  const auto back = [coreSize](std::uint32_t n) { return coreSize - n; };
  return {
      word(Opcode::JMP, Modifier::B, kDirect, 1, kDirect, 0),
      word(Opcode::MOV, Modifier::AB, kImmediate, 12, kDirect, back(1)),
      word(Opcode::MOV, Modifier::I, kIndirect, back(2), kPreDecrement, 5),
      word(Opcode::DJN, Modifier::B, kDirect, back(1), kDirect, back(3)),
      word(Opcode::SPL, Modifier::B, kIndirect, 3, kDirect, 0),
      word(Opcode::ADD, Modifier::AB, kImmediate, 653, kDirect, 2),
      word(Opcode::JMZ, Modifier::B, kDirect, back(5), kDirect, back(6)),
      word(Opcode::DAT, Modifier::F, kImmediate, 0, kImmediate, 833),
  };
}

// A stone: a bomber without SPL, one process, that drops its DAT 2365 words
// apart and counts the distance in the bomb itself.
//   MOV.I $3, @3 / ADD.AB #2365, $2 / JMP.B $-2, $0 / DAT.F #0, #0
std::vector<Instruction> stone(std::uint32_t coreSize) {
  const auto back = [coreSize](std::uint32_t n) { return coreSize - n; };
  return {
      word(Opcode::MOV, Modifier::I, kDirect, 3, kIndirect, 3),
      word(Opcode::ADD, Modifier::AB, kImmediate, 2365, kDirect, 2),
      word(Opcode::JMP, Modifier::B, kDirect, back(2), kDirect, 0),
      word(Opcode::DAT, Modifier::F, kImmediate, 0, kImmediate, 0),
  };
}

// The '94 warriors, in a core of kCoreSize words; their paper is
// classicPaper, whose words mean the same under the '94 rules.
using M = AddressMode;
using O = Opcode;

// A word whose signed fields are reduced for the core.
Instruction reducedWord(O opcode, Modifier modifier, M aMode, std::int32_t aField, M bMode, std::int32_t bField) {
  return makeInstruction(opcode, modifier, aMode, residue(std::int64_t{aField}, kCoreSize), bMode,
                         residue(std::int64_t{bField}, kCoreSize));
}

// MOV.I $0, $1.
std::vector<Instruction> imp94() { return {reducedWord(O::MOV, Modifier::I, M::Direct, 0, M::Direct, 1)}; }

// A stone: SPL #0 fills the queue with processes that all run the loop of
// MOV through a pointer, ADD to the pointer and JMZ back, which drops a DAT
// every 2365 words.
//   SPL.B #0, #0 / MOV.I $3, @4 / ADD.AB #2365, $3 / JMZ.B $-2, #0 /
//   DAT.F #0, #0 / DAT.F #0, #2365
std::vector<Instruction> stone94() {
  return {
      reducedWord(O::SPL, Modifier::B, M::Immediate, 0, M::Immediate, 0),
      reducedWord(O::MOV, Modifier::I, M::Direct, 3, M::Indirect, 4),
      reducedWord(O::ADD, Modifier::AB, M::Immediate, 2365, M::Direct, 3),
      reducedWord(O::JMZ, Modifier::B, M::Direct, -2, M::Immediate, 0),
      reducedWord(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0),
      reducedWord(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 2365),
  };
}

// A scanner: steps two pointers through the core, compares what they point
// at with SNE through * and @, and bombs the A pointer's word where they
// differ.
std::vector<Instruction> scanner94() {
  return {
      reducedWord(O::ADD, Modifier::F, M::Direct, 6, M::Direct, 5),
      reducedWord(O::SNE, Modifier::I, M::AIndirect, 4, M::Indirect, 4),
      reducedWord(O::JMP, Modifier::B, M::Direct, -2, M::Direct, 0),
      reducedWord(O::MOV, Modifier::I, M::Direct, 4, M::AIndirect, 2),
      reducedWord(O::JMP, Modifier::B, M::Direct, -4, M::Direct, 0),
      reducedWord(O::DAT, Modifier::F, M::Immediate, 100, M::Immediate, 104),
      reducedWord(O::DAT, Modifier::F, M::Immediate, 8, M::Immediate, 8),
      reducedWord(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0),
  };
}

}  // namespace

const std::vector<Workload>& workloads() {
  static const std::vector<Workload> all{
      {"Imps", kCoreSize, imp(), imp(), true},
      {"BoxedDwarfs", kCoreSize, boxedDwarf(kCoreSize), boxedDwarf(kCoreSize), true},
      {"Papers", kCoreSize, paper(kCoreSize), paper(kCoreSize), false},
      {"ScannerAgainstDwarf", kCoreSize, scanner(kCoreSize), dwarf(kCoreSize), false},
      {"Splitters", kCoreSize, splitter(kCoreSize), splitter(kCoreSize), true},
      {"ImpsInLargestCore", kLargestCore, imp(), imp(), true},
      {"PaperVsPaper", kCoreSize, classicPaper(kCoreSize), classicPaper(kCoreSize), false},
      {"PaperVsStone", kCoreSize, classicPaper(kCoreSize), stone(kCoreSize), false},
      {"Imps94", kCoreSize, imp94(), imp94(), true, "94nop"},
      {"Stones94", kCoreSize, stone94(), stone94(), false, "94nop"},
      {"Papers94", kCoreSize, classicPaper(kCoreSize), classicPaper(kCoreSize), false, "94nop"},
      {"ScannerAgainstImp94", kCoreSize, scanner94(), imp94(), false, "94nop"},
      {"PaperVsStone94", kCoreSize, classicPaper(kCoreSize), stone94(), false, "94nop"},
  };
  return all;
}

const Workload* findWorkload(std::string_view name) {
  for (const Workload& workload : workloads()) {
    if (workload.name == name) {
      return &workload;
    }
  }
  return nullptr;
}

namespace {

MatchRules rulesOf(const Workload& workload) {
  return workload.hill.empty() ? MatchRules::zunak(workload.coreSize) : MatchRules::hill(*findHill(workload.hill));
}

}  // namespace

RoundPlayer::RoundPlayer(const Workload& workload, Pages pages) {
  const MatchRules rules = rulesOf(workload);
  player_ = rules.player();
  if (!player_) {
    return;
  }
  if (pages == Pages::Touched) {
    player_->touchEveryPage();
  }
  const MatchPrograms programs{MatchProgram{workload.first}, MatchProgram{workload.second}};
  match_ = rules.match(programs, 1, std::numeric_limits<std::int32_t>::max());
}

bool RoundPlayer::ready() const { return player_ != nullptr; }

std::uint32_t RoundPlayer::processesLeft() const { return player_->processes(0) + player_->processes(1); }

std::int64_t RoundPlayer::playRound() {
  if (!match_->setup()) {
    return 0;
  }
  const BattleResult result = match_->play(*player_);
  ++round_;
  draws_ += result.survivors() == 2 ? 1 : 0;
  return result.executed;
}

}  // namespace bench
