// A round robin of the sample programs, as Zuntour plays it on one and on
// two worker threads, beside the same rounds played one after the other
// straight on the engine, as Zunak plays them. Every benchmark reports the
// instructions executed per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "match_rules.h"
#include "pair_seed.h"
#include "pairing.h"
#include "runner.h"
#include "warrior.h"

namespace {

constexpr std::int32_t kRounds = 20;
constexpr std::uint32_t kCoreSize = 8000;
constexpr std::uint64_t kSeed = 1;

const std::vector<Warrior>& sampleWarriors() {
  static const std::vector<Warrior> warriors = [] {
    std::vector<Warrior> list;
    for (const char* name : {"bomber", "factorial", "runner", "scanner", "sitter", "splitter"}) {
      list.push_back(loadWarrior(std::string(SAMPLES_DIR) + "/" + name + ".red", kCoreSize).warrior.value());
    }
    return list;
  }();
  return warriors;
}

class Quiet : public RunObserver {
 public:
  bool roundsPlayed(std::size_t, std::span<const RoundRecord>) override { return true; }
};

// Zunak's way: one core, the rounds of each match one after the other.
void BM_EngineRoundRobin(benchmark::State& state) {
  const std::vector<Warrior>& warriors = sampleWarriors();
  const std::vector<Pair> pairs = canonicalPairs(warriors.size(), std::nullopt);
  const MatchRules zunakRules = MatchRules::zunak(kCoreSize);
  const std::unique_ptr<MatchPlayer> player = zunakRules.player();
  std::uint64_t instructions = 0;
  for (auto _ : state) {
    for (const Pair& pair : pairs) {
      const Warrior& first = warriors[pair.a];
      const Warrior& second = warriors[pair.b];
      const std::unique_ptr<MatchRounds> match =
          zunakRules.match({MatchProgram{first.words, first.start}, MatchProgram{second.words, second.start}},
                           pairSeed(kSeed, first, second), kRounds);
      for (std::int32_t round = 0; round < kRounds; ++round) {
        instructions += static_cast<std::uint64_t>(match->play(*player).executed);
      }
    }
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineRoundRobin)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZuntourRoundRobin(benchmark::State& state) {
  const std::vector<Warrior>& warriors = sampleWarriors();
  const std::vector<Pair> pairs = canonicalPairs(warriors.size(), std::nullopt);
  const MatchPlan plan{.seed = kSeed, .rounds = kRounds, .coreSize = kCoreSize,
                       .threads = static_cast<unsigned>(state.range(0))};
  Quiet quiet;
  std::uint64_t instructions = 0;
  for (auto _ : state) {
    // Held in a variable: a range over value() of the temporary would outlive it.
    const Result<std::vector<PairResult>> results = playMatches(warriors, pairs, plan, quiet);
    for (const PairResult& result : results.value()) {
      instructions += result.instructions;
    }
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZuntourRoundRobin)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
