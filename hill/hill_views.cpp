#include "hill_views.h"

std::string sourceFileName(std::int64_t warrior) { return "warrior-" + std::to_string(warrior) + ".red"; }

std::string zuntourCommand(const HillConfig& config, const PairRow& pair) {
  return "Zuntour --hill " + config.hill + (config.hillArithmetic ? " --hill-arithmetic" : " --c-arithmetic") + " --seed " +
         std::to_string(config.seed) + " --rounds " + std::to_string(pair.outcomes.size()) + " " +
         sourceFileName(pair.first) + " " + sourceFileName(pair.second);
}

std::string zunwatchCommand(const HillConfig& config, const PairRow& pair, std::int32_t round) {
  return "Zunwatch --hill " + config.hill + (config.hillArithmetic ? " --hill-arithmetic" : " --c-arithmetic") + " --seed " +
         std::to_string(config.seed) + " --round " + std::to_string(round) + " " + sourceFileName(pair.first) + " " +
         sourceFileName(pair.second) + " -o round-" + std::to_string(round) + ".html";
}
