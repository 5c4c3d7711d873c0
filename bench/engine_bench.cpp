// Whole battle rounds as the match driver plays them: placement, clearing,
// loading both programs, the battle. Each benchmark reports the executed
// instructions per second.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core.h"
#include "match.h"
#include "placement.h"

namespace {

Instruction word(Opcode opcode, Modifier modifier, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
                 std::uint32_t bField) {
  return makeInstruction(opcode, modifier, aMode, aField, bMode, bField);
}

constexpr auto kDirect = AddressMode::Direct;
constexpr auto kImmediate = AddressMode::Immediate;
constexpr auto kIndirect = AddressMode::Indirect;

// MOV.I $0, $1: copies itself to the next word and runs on through the core.
std::vector<Instruction> imp() { return {word(Opcode::MOV, Modifier::I, kDirect, 0, kDirect, 1)}; }

// Eight words that bomb the words 10, 14, ... 46 after their start, ten at a
// time, then reset their pointer and counter and start over: ADD, MOV through
// a pointer, DJN, MOV of immediates and JMP. They never reach another program
// placed at least 100 words away, so every round is a draw.
std::vector<Instruction> neighbourhoodBomber(std::uint32_t coreSize) {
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

// Plays rounds of two programs like the match driver, `rounds` of them per
// benchmark iteration, and checks that every round is a draw.
// With `touched`, every page of the core has been written once before the
// rounds start, as it has after enough rounds of a long match; otherwise the
// rounds also pay for the system's first touch of every page they reach.
void playRounds(benchmark::State& state, std::uint32_t coreSize, const std::vector<Instruction>& first,
                const std::vector<Instruction>& second, bool touched = false) {
  const std::unique_ptr<Core> core = Core::create(coreSize);
  if (!core) {
    state.SkipWithError("no memory for the core");
    return;
  }
  if (touched) {
    constexpr std::uint32_t kWordsPerPage = 4096 / sizeof(Instruction);
    for (std::uint32_t address = 0; address < coreSize; address += kWordsPerPage) {
      core->setWord(address, Instruction{});
    }
    core->clear();
  }
  const MatchPrograms programs{MatchProgram{first}, MatchProgram{second}};
  Placement placement(1);

  std::int64_t executed = 0;
  std::int32_t round = 0;
  std::int32_t draws = 0;
  for (auto _ : state) {
    std::array<std::uint32_t, 2> slots{};
    if (!placement.place(round, coreSize, slots)) {
      state.SkipWithError("placement failed");
      break;
    }
    const BattleResult result = playRound(*core, programs, programAddresses(slots), round);
    executed += result.executed;
    draws += result.survivors() == 2 ? 1 : 0;
    ++round;
  }
  if (draws != round) {
    state.SkipWithError("a round was not a draw");
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kIsRate);
  state.counters["instructions/round"] =
      benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kAvgIterations);
}

void BM_Imps(benchmark::State& state) { playRounds(state, 8000, imp(), imp()); }
BENCHMARK(BM_Imps)->Unit(benchmark::kMicrosecond);

void BM_NeighbourhoodBombers(benchmark::State& state) {
  playRounds(state, 8000, neighbourhoodBomber(8000), neighbourhoodBomber(8000));
}
BENCHMARK(BM_NeighbourhoodBombers)->Unit(benchmark::kMicrosecond);

void BM_Splitters(benchmark::State& state) { playRounds(state, 8000, splitter(8000), splitter(8000)); }
BENCHMARK(BM_Splitters)->Unit(benchmark::kMicrosecond);

void BM_ImpsInLargestCore(benchmark::State& state) { playRounds(state, 1u << 25, imp(), imp()); }
BENCHMARK(BM_ImpsInLargestCore)->Unit(benchmark::kMicrosecond);

void BM_ImpsInLargestCoreTouched(benchmark::State& state) { playRounds(state, 1u << 25, imp(), imp(), true); }
BENCHMARK(BM_ImpsInLargestCoreTouched)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
