// Whole battle rounds of every workload (see workloads.h). Each benchmark
// reports the executed instructions per second and per round, and the
// processes per program left at the end of a round.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "workloads.h"

namespace {

// The name must be one in the workload table, as the lookup's result is used unchecked. The player
// is built before the timed loop, so creating the core is not measured.
void playRounds(benchmark::State& state, std::string_view name, bench::Pages pages = bench::Pages::Fresh) {
  const bench::Workload& workload = *bench::findWorkload(name);
  bench::RoundPlayer player(workload, pages);
  if (!player.ready()) {
    state.SkipWithError("no memory for the core");
    return;
  }
  std::int64_t executed = 0;
  std::int64_t processes = 0;
  for (auto _ : state) {
    const std::int64_t round = player.playRound();
    // 0 is how playRound tells that the programs could not be placed; the loop must be left once
    // the run is marked as failed.
    if (round == 0) {
      state.SkipWithError("placement failed");
      break;
    }
    executed += round;
    // Read after each round, before the next one resets the core.
    processes += player.processesLeft();
  }
  // Guards the figures: a lost round in a workload that must always draw means that something
  // other than the intended battle was timed.
  if (workload.alwaysDrawn && !player.allDrawn()) {
    state.SkipWithError("a round was not a draw");
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kIsRate);
  state.counters["instructions/round"] =
      benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kAvgIterations);
  // The sum covers both programs, hence the half. Three rounds that each leave 2 processes give 6
  // / 2 / 3 = 1 per program.
  state.counters["final processes/program"] =
      benchmark::Counter(static_cast<double>(processes) / 2, benchmark::Counter::kAvgIterations);
}

void BM_Imps(benchmark::State& state) { playRounds(state, "Imps"); }
BENCHMARK(BM_Imps)->Unit(benchmark::kMicrosecond);

// Each dwarf repeats 33 instructions: ten passes of three, then three to reset and jump back.
void BM_BoxedDwarfs(benchmark::State& state) { playRounds(state, "BoxedDwarfs"); }
BENCHMARK(BM_BoxedDwarfs)->Unit(benchmark::kMicrosecond);

void BM_Papers(benchmark::State& state) { playRounds(state, "Papers"); }
BENCHMARK(BM_Papers)->Unit(benchmark::kMicrosecond);

// May end early when one program dies, so read the rate together with the instructions per round.
void BM_ScannerAgainstDwarf(benchmark::State& state) { playRounds(state, "ScannerAgainstDwarf"); }
BENCHMARK(BM_ScannerAgainstDwarf)->Unit(benchmark::kMicrosecond);

// Keeps both process queues full for nearly the whole round.
void BM_Splitters(benchmark::State& state) { playRounds(state, "Splitters"); }
BENCHMARK(BM_Splitters)->Unit(benchmark::kMicrosecond);

void BM_ImpsInLargestCore(benchmark::State& state) { playRounds(state, "ImpsInLargestCore"); }
BENCHMARK(BM_ImpsInLargestCore)->Unit(benchmark::kMicrosecond);

// Writes to every page of the core before timing, so the difference from the benchmark above shows
// what first use of fresh memory costs.
void BM_ImpsInLargestCoreTouched(benchmark::State& state) {
  playRounds(state, "ImpsInLargestCore", bench::Pages::Touched);
}
BENCHMARK(BM_ImpsInLargestCoreTouched)->Unit(benchmark::kMicrosecond);

// Uses another replicator than Papers: twelve words a copy instead of sixteen, and a step of 653
// instead of 251.
void BM_PaperVsPaper(benchmark::State& state) { playRounds(state, "PaperVsPaper"); }
BENCHMARK(BM_PaperVsPaper)->Unit(benchmark::kMicrosecond);

// The stone is a single process here, unlike the one in PaperVsStone94, which keeps splitting.
void BM_PaperVsStone(benchmark::State& state) { playRounds(state, "PaperVsStone"); }
BENCHMARK(BM_PaperVsStone)->Unit(benchmark::kMicrosecond);

// The '94 battles, in the 94nop settings.
void BM_Imps94(benchmark::State& state) { playRounds(state, "Imps94"); }
BENCHMARK(BM_Imps94)->Unit(benchmark::kMicrosecond);

void BM_Stones94(benchmark::State& state) { playRounds(state, "Stones94"); }
BENCHMARK(BM_Stones94)->Unit(benchmark::kMicrosecond);

// Runs the same words as PaperVsPaper, so the two set the engines side by side on equal code.
void BM_Papers94(benchmark::State& state) { playRounds(state, "Papers94"); }
BENCHMARK(BM_Papers94)->Unit(benchmark::kMicrosecond);

void BM_ScannerAgainstImp94(benchmark::State& state) { playRounds(state, "ScannerAgainstImp94"); }
BENCHMARK(BM_ScannerAgainstImp94)->Unit(benchmark::kMicrosecond);

void BM_PaperVsStone94(benchmark::State& state) { playRounds(state, "PaperVsStone94"); }
BENCHMARK(BM_PaperVsStone94)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
