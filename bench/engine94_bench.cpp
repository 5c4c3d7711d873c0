// Whole rounds of '94 battles in the settings of the 94nop hill: two imps,
// two bombers, two papers, a scanner against a bomber. Each benchmark
// reports executed instructions per second and per round; compare.sh gives
// the rates as ratios to the reference loop.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core94.h"
#include "decoded_instruction.h"
#include "hill_settings.h"
#include "match94.h"

namespace {

using M = Mode94;
using O = Opcode94;

Instruction w(O opcode, Modifier modifier, M aMode, std::int32_t aField, M bMode, std::int32_t bField) {
  const auto residue = [](std::int32_t field) { return static_cast<std::uint32_t>((field % 8000 + 8000) % 8000); };
  return makeInstruction(static_cast<Opcode>(opcode), modifier, static_cast<AddressMode>(aMode), residue(aField),
                         static_cast<AddressMode>(bMode), residue(bField));
}

const std::vector<Instruction> kImp{w(O::MOV, Modifier::I, M::Direct, 0, M::Direct, 1)};

// Splits every other step and bombs every 2365th word with a DAT; a counter
// in its DJN lets a process fall off now and then.
const std::vector<Instruction> kBomber{
    w(O::SPL, Modifier::B, M::Immediate, 0, M::Immediate, 0),
    w(O::MOV, Modifier::I, M::Direct, 4, M::Indirect, 3),
    w(O::ADD, Modifier::AB, M::Immediate, 2365, M::Direct, 2),
    w(O::DJN, Modifier::B, M::Direct, -2, M::Immediate, 0),
    w(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0),
    w(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0),
};

// A replicator: copies itself 653 words on, splits to the copy, and goes on.
const std::vector<Instruction> kPaper{
    w(O::JMP, Modifier::B, M::Direct, 1, M::Direct, 0),       w(O::MOV, Modifier::AB, M::Immediate, 12, M::Direct, -1),
    w(O::MOV, Modifier::I, M::Indirect, -2, M::PreDecrement, 5), w(O::DJN, Modifier::B, M::Direct, -1, M::Direct, -3),
    w(O::SPL, Modifier::B, M::Indirect, 3, M::Direct, 0),     w(O::ADD, Modifier::AB, M::Immediate, 653, M::Direct, 2),
    w(O::JMZ, Modifier::B, M::Direct, -5, M::Direct, -6),     w(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 833),
};

// Steps two pointers through the core, compares what they point at with SNE
// through * and @, and bombs the A pointer's word where they differ.
const std::vector<Instruction> kScanner{
    w(O::ADD, Modifier::F, M::Direct, 6, M::Direct, 5),
    w(O::SNE, Modifier::I, M::AIndirect, 4, M::Indirect, 4),
    w(O::JMP, Modifier::B, M::Direct, -2, M::Direct, 0),
    w(O::MOV, Modifier::I, M::Direct, 4, M::AIndirect, 2),
    w(O::JMP, Modifier::B, M::Direct, -4, M::Direct, 0),
    w(O::DAT, Modifier::F, M::Immediate, 100, M::Immediate, 104),
    w(O::DAT, Modifier::F, M::Immediate, 8, M::Immediate, 8),
    w(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0),
};

void playRounds(benchmark::State& state, const std::vector<Instruction>& first,
                const std::vector<Instruction>& second) {
  const HillSettings settings = *findHill("94nop");
  const std::unique_ptr<Core94> core = Core94::create(settings.coreSize, settings.maxProcesses);
  if (!core) {
    state.SkipWithError("no memory for the core");
    return;
  }
  Match94 match(settings, {Warrior94{first, 0, std::nullopt}, Warrior94{second, 0, std::nullopt}}, 1);
  std::int64_t executed = 0;
  for (auto _ : state) {
    match.setUp(*core);
    const BattleResult result = core->runBattle(match.firstMover(), 2, match.budget());
    match.finish(result);
    executed += result.executed;
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kIsRate);
  state.counters["instructions/round"] =
      benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kAvgIterations);
}

void BM_Imps94(benchmark::State& state) { playRounds(state, kImp, kImp); }
BENCHMARK(BM_Imps94)->Unit(benchmark::kMicrosecond);

void BM_Bombers94(benchmark::State& state) { playRounds(state, kBomber, kBomber); }
BENCHMARK(BM_Bombers94)->Unit(benchmark::kMicrosecond);

void BM_Papers94(benchmark::State& state) { playRounds(state, kPaper, kPaper); }
BENCHMARK(BM_Papers94)->Unit(benchmark::kMicrosecond);

void BM_ScannerAgainstBomber94(benchmark::State& state) { playRounds(state, kScanner, kBomber); }
BENCHMARK(BM_ScannerAgainstBomber94)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
