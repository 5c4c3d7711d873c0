// Plays a fixed number of rounds of one workload and writes how many
// instructions they executed, for counting the machine instructions of a step
// under valgrind (see count_instructions.sh):
//
//   engine_rounds WORKLOAD ROUNDS
//
// Writes "executed N" on standard output.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "workloads.h"

int main(int argc, char** argv) {
  const bench::Workload* workload = argc == 3 ? bench::findWorkload(argv[1]) : nullptr;
  if (workload == nullptr) {
    std::fprintf(stderr, "usage: engine_rounds WORKLOAD ROUNDS\nworkloads:");
    for (const bench::Workload& known : bench::workloads()) {
      std::fprintf(stderr, " %.*s", static_cast<int>(known.name.size()), known.name.data());
    }
    std::fprintf(stderr, "\n");
    return 1;
  }
  const long rounds = std::strtol(argv[2], nullptr, 10);
  bench::RoundPlayer player(*workload, bench::Pages::Fresh);
  if (!player.ready()) {
    std::fprintf(stderr, "engine_rounds: no memory for the core\n");
    return 1;
  }
  long long executed = 0;
  for (long i = 0; i < rounds; ++i) {
    executed += player.playRound();
  }
  std::printf("executed %lld\n", executed);
  return 0;
}
