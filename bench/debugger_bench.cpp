// The debugger's speed on whole rounds: `continue` over a whole round with
// stops that never hold, `back 1` and `goto` where they
// cost the most (just after a checkpoint, which sends them back to the one
// before), and the memory of a 94x round (a million steps in a core of
// 55,440 words), reported as the process's peak resident size.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "debugger.h"
#include "hill_settings.h"
#include "match_rules.h"
#include "rules.h"

namespace {

const Instruction kImp = makeInstruction(Opcode::MOV, Modifier::I, AddressMode::Direct, 0, AddressMode::Direct, 1);
const Instruction kSplit = makeInstruction(Opcode::SPL, Modifier::B, AddressMode::Direct, 0, AddressMode::Direct, 0);

// Two imps under the object format's rules (80,001 steps, a draw), or a
// paper of SPL 0 and an imp under the 94x rules (a million steps).
struct Round {
  std::vector<Instruction> first;
  std::vector<Instruction> second;
  std::optional<MatchRules> rules;
  std::unique_ptr<MatchPlayer> player;
  std::unique_ptr<RoundHistory> history;
  std::unique_ptr<Debugger> debugger;

  explicit Round(bool hill94x) : first{hill94x ? kSplit : kImp, kImp}, second{kImp} {
    rules.emplace(hill94x ? MatchRules::hill(*findHill("94x")) : MatchRules::zunak(rules::kDefaultCoreSize));
    player = rules->player();
    const MatchPrograms programs = {MatchProgram{first, 0}, MatchProgram{second, 0}};
    history = std::make_unique<RoundHistory>(
        [this, programs] { return placedOrFirst(programs); }, *player);
    debugger = std::make_unique<Debugger>(*history, std::vector<DebugProgram>{{"first", {}, 2}, {"second", {}, 1}},
                                          hill94x, [](std::string_view) -> Result<Instruction> { return kImp; });
  }

  std::unique_ptr<MatchRounds> placedOrFirst(const MatchPrograms& programs) const {
    if (rules->hillSettings()) {
      return rules->match(programs, 12345, 1);
    }
    RoundSetup setup;
    setup.load = {0, 4000};
    return placedRound(rules->coreSize(), programs, setup);
  }

  void run(const std::string& command) {
    const DebugReply reply = debugger->run(command);
    if (reply.failed) {
      throw std::runtime_error(reply.lines[0]);
    }
  }
};

void BM_ContinueToTheLastStep(benchmark::State& state) {
  Round round(state.range(0) != 0);
  const std::int32_t steps = round.history->steps();
  // Stops that are checked at every step and never hold: the whole round
  // is run, as to a breakpoint at its last step. An opcode's stop reads the
  // core at each step, the dearest check.
  round.run("break opcode DJN");
  for (auto _ : state) {
    round.run("goto 0");
    round.run("continue");
    if (round.history->now() != steps) {
      state.SkipWithError("continue stopped before the end");
      break;
    }
  }
  state.counters["instructions/s"] =
      benchmark::Counter(static_cast<double>(steps) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ContinueToTheLastStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BackOneAfterACheckpoint(benchmark::State& state) {
  Round round(false);
  const std::int32_t at = 4 * RoundHistory::kCheckpointSteps;
  for (auto _ : state) {
    state.PauseTiming();
    round.run("goto " + std::to_string(at));
    state.ResumeTiming();
    round.run("back 1");
  }
}
BENCHMARK(BM_BackOneAfterACheckpoint)->Unit(benchmark::kMicrosecond);

void BM_GotoAnywhere(benchmark::State& state) {
  Round round(false);
  std::uint32_t target = 1;
  for (auto _ : state) {
    // Steps all over the round, backwards and forwards.
    target = (target * 48271u) % static_cast<std::uint32_t>(round.history->steps());
    round.run("goto " + std::to_string(target));
  }
}
BENCHMARK(BM_GotoAnywhere)->Unit(benchmark::kMicrosecond);

void BM_RecordA94xRound(benchmark::State& state) {
  for (auto _ : state) {
    Round round(true);
    benchmark::DoNotOptimize(round.history->steps());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_RecordA94xRound)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
