#include "melee_run.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "pair_seed.h"

using Json = nlohmann::ordered_json;

namespace {

// Rounds of one block of a battle whose rounds are spread over threads.
constexpr std::int32_t kBlockRounds = 64;

}  // namespace

std::optional<std::uint64_t> subsetCount(std::uint32_t n, std::uint32_t k) {
  if (k > n) {
    return 0;
  }
  k = std::min(k, n - k);
  // C(n - k + i, i) for i = 1 ... k, each a whole number.
  std::uint64_t count = 1;
  for (std::uint32_t i = 1; i <= k; ++i) {
    const std::uint64_t factor = n - k + i;
    if (count > (std::uint64_t{1} << 63) / factor) {
      return std::nullopt;
    }
    count = count * factor / i;
  }
  return count;
}

std::vector<std::vector<std::uint32_t>> meleeBattles(std::uint32_t warriors, std::optional<std::uint32_t> meleeSize,
                                                     std::uint64_t sample, std::uint64_t seed) {
  std::vector<std::vector<std::uint32_t>> battles;
  const std::uint32_t k = meleeSize.value_or(warriors);
  assert(k >= 1 && k <= warriors);
  const std::optional<std::uint64_t> count = subsetCount(warriors, k);
  if (count && *count <= kMostEverySubset) {
    // Every subset, in lexicographic order.
    std::vector<std::uint32_t> subset(k);
    for (std::uint32_t i = 0; i < k; ++i) {
      subset[i] = i;
    }
    while (true) {
      battles.push_back(subset);
      std::uint32_t i = k;
      while (i > 0 && subset[i - 1] == warriors - k + i - 1) {
        --i;
      }
      if (i == 0) {
        return battles;
      }
      ++subset[i - 1];
      for (std::uint32_t j = i; j < k; ++j) {
        subset[j] = subset[j - 1] + 1;
      }
    }
  }
  // A sample of distinct subsets, drawn by the standard's Mersenne Twister
  // from the seed (its values are the same on every system): each subset by
  // Floyd's method, then sorted into the order named.
  std::mt19937_64 random(seed);
  std::set<std::vector<std::uint32_t>> seen;
  while (battles.size() < sample) {
    std::set<std::uint32_t> chosen;
    for (std::uint32_t j = warriors - k; j < warriors; ++j) {
      const auto t = static_cast<std::uint32_t>(random() % (std::uint64_t{j} + 1));
      chosen.insert(chosen.contains(t) ? j : t);
    }
    std::vector<std::uint32_t> subset(chosen.begin(), chosen.end());
    if (seen.insert(subset).second) {
      battles.push_back(std::move(subset));
    }
  }
  return battles;
}

namespace {

// A piece of the work: a battle whole, or one block of a battle's rounds.
struct Unit {
  std::size_t battle = 0;
  std::int32_t from = 0;
  std::int32_t to = 0;
  bool whole = true;
};

std::string roundLine(std::size_t battle, const std::vector<std::uint32_t>& warriors, bool tournament,
                      const MeleeSetup& setup, const MeleeResult& result) {
  std::string line = "{";
  if (tournament) {
    line += "\"battle\":" + std::to_string(battle) + ",\"warriors\":[";
    for (std::size_t i = 0; i < warriors.size(); ++i) {
      line += i ? "," : "";
      line += std::to_string(warriors[i]);
    }
    line += "],";
  }
  line += "\"round\":" + std::to_string(setup.round) + ",\"places\":[";
  for (std::size_t i = 0; i < setup.load.size(); ++i) {
    line += i ? "," : "";
    line += std::to_string(setup.load[i]);
  }
  line += "],\"first\":" + std::to_string(warriors[static_cast<std::size_t>(setup.first)]) + ",\"survivors\":[";
  bool any = false;
  for (std::size_t i = 0; i < warriors.size(); ++i) {
    if (result.isAlive(static_cast<int>(i))) {
      line += any ? "," : "";
      line += std::to_string(warriors[i]);
      any = true;
    }
  }
  line += "],\"instructions\":" + std::to_string(result.executed) + "}\n";
  return line;
}

// Hands on the log of each unit in order of the units.
class OrderedLog {
 public:
  explicit OrderedLog(const MeleeLog& log) : log_(log) {}

  void done(std::size_t unit, std::string lines) {
    if (!log_) {
      return;
    }
    const std::lock_guard lock(mutex_);
    waiting_.emplace(unit, std::move(lines));
    for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
      if (!it->second.empty()) {
        log_(it->second);
      }
      waiting_.erase(it);
      ++next_;
    }
  }

 private:
  const MeleeLog& log_;
  std::mutex mutex_;
  std::map<std::size_t, std::string> waiting_;
  std::size_t next_ = 0;
};

void addTallies(std::vector<MeleeTally>& into, const std::vector<MeleeTally>& from) {
  for (std::size_t w = 0; w < into.size(); ++w) {
    into[w].points += from[w].points;
    into[w].losses += from[w].losses;
    for (std::size_t s = 0; s < into[w].survivedWith.size(); ++s) {
      into[w].survivedWith[s] += from[w].survivedWith[s];
    }
  }
}

}  // namespace

Result<std::vector<MeleeBattle>> playMelees(const std::vector<Warrior>& warriors,
                                            const std::vector<std::vector<std::uint32_t>>& battles,
                                            const MeleePlan& plan, const MeleeLog& log) {
  const bool tournament = battles.size() > 1 || (!battles.empty() && battles[0].size() != warriors.size());
  std::vector<MeleeBattle> played(battles.size());
  std::vector<std::vector<MatchProgram>> programs(battles.size());
  std::vector<bool> inOrder(battles.size());
  std::size_t most = 2;
  for (std::size_t b = 0; b < battles.size(); ++b) {
    MeleeBattle& battle = played[b];
    battle.warriors = battles[b];
    std::vector<std::uint64_t> hashes;
    for (const std::uint32_t w : battles[b]) {
      programs[b].push_back(matchProgram(warriors[w]));
      hashes.push_back(warriors[w].hash);
    }
    battle.s = plan.placementSeed.value_or(meleeSeed(plan.seed, hashes));
    battle.tallies.assign(battles[b].size(), MeleeTally{0, std::vector<std::int64_t>(battles[b].size() + 1, 0), 0});
    inOrder[b] = plan.settings.pSpaceSize > 0 && std::ranges::any_of(programs[b], readsPSpace);
    most = std::max(most, battles[b].size());
  }

  // A lone battle's rounds are spread in blocks when they may be.
  std::vector<Unit> units;
  if (battles.size() == 1 && !inOrder[0] && plan.threads > 1) {
    for (std::int32_t from = 0; from < plan.rounds; from += kBlockRounds) {
      units.push_back({0, from, std::min(plan.rounds, from + kBlockRounds), false});
    }
  } else {
    for (std::size_t b = 0; b < battles.size(); ++b) {
      units.push_back({b, 0, plan.rounds, true});
    }
  }

  OrderedLog ordered(log);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> noMemory{false};
  std::mutex resultsMutex;
  const auto work = [&] {
    const std::unique_ptr<Core> core = meleeCore(plan.settings, most);
    if (!core) {
      noMemory = true;
      return;
    }
    std::optional<MeleePlacements> walker;  // of the lone battle, moving on only
    for (std::size_t u = next++; u < units.size() && !noMemory; u = next++) {
      const Unit& unit = units[u];
      const std::size_t b = unit.battle;
      MeleeMatch match(plan.settings, programs[b], plan.points, played[b].s);
      std::string lines;
      std::uint64_t instructions = 0;
      const auto note = [&](const MeleeSetup& setup, const MeleeResult& result) {
        instructions += static_cast<std::uint64_t>(result.executed);
        if (log) {
          lines += roundLine(b, battles[b], tournament, setup, result);
        }
      };
      if (unit.whole) {
        for (std::int32_t round = 0; round < plan.rounds; ++round) {
          const MeleeSetup setup = match.setup();
          note(setup, match.play(*core));
        }
      } else {
        if (!walker) {
          walker.emplace(plan.settings, static_cast<std::uint32_t>(battles[b].size()), played[b].s);
        }
        while (walker->round() < unit.from) {
          walker->next();
        }
        for (std::int32_t round = unit.from; round < unit.to; ++round) {
          const MeleeSetup setup = walker->next();
          note(setup, match.playPlaced(*core, setup));
        }
      }
      {
        const std::lock_guard lock(resultsMutex);
        addTallies(played[b].tallies, match.tallies());
        played[b].instructions += instructions;
      }
      ordered.done(u, std::move(lines));
    }
  };
  const unsigned threads = std::max(1u, std::min<unsigned>(plan.threads, static_cast<unsigned>(units.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    pool.emplace_back(work);
  }
  work();
  for (std::thread& thread : pool) {
    thread.join();
  }
  if (noMemory) {
    return Failure{{"no memory for a core of " + std::to_string(plan.settings.coreSize) + " words"}};
  }
  return played;
}

std::int64_t MeleeStanding::rounds() const {
  std::int64_t rounds = total.losses;
  for (const std::int64_t survived : total.survivedWith) {
    rounds += survived;
  }
  return rounds;
}

std::vector<MeleeStanding> meleeStandings(const MeleeResults& results) {
  const std::size_t size = results.battles.empty() ? 1 : results.battles.front().warriors.size();
  std::vector<MeleeStanding> table(results.warriors.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i].warrior = static_cast<std::uint32_t>(i);
    table[i].total.survivedWith.assign(size + 1, 0);
  }
  for (const MeleeBattle& battle : results.battles) {
    for (std::size_t p = 0; p < battle.warriors.size(); ++p) {
      MeleeTally& total = table[battle.warriors[p]].total;
      const MeleeTally& tally = battle.tallies[p];
      total.points += tally.points;
      total.losses += tally.losses;
      for (std::size_t s = 0; s < tally.survivedWith.size() && s < total.survivedWith.size(); ++s) {
        total.survivedWith[s] += tally.survivedWith[s];
      }
    }
  }
  std::stable_sort(table.begin(), table.end(),
                   [](const MeleeStanding& x, const MeleeStanding& y) { return x.total.points > y.total.points; });
  for (std::size_t i = 0; i < table.size(); ++i) {
    const bool tied = i > 0 && table[i].total.points == table[i - 1].total.points;
    table[i].rank = tied ? table[i - 1].rank : static_cast<std::uint32_t>(i + 1);
  }
  return table;
}

namespace {

std::string counted(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string perRound(std::int64_t points, std::int64_t rounds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", rounds == 0 ? 0.0 : static_cast<double>(points) / static_cast<double>(rounds));
  return text;
}

std::string meleeHeading(const MeleeResults& results) {
  const MeleeSettings& settings = results.settings;
  std::string text;
  if (settings.meleeSize) {
    text = "Melees of " + std::to_string(*settings.meleeSize) + " of " + counted(results.warriors.size(), "warrior") +
           ": " + counted(results.battles.size(), "battle");
  } else {
    text = "Melee of " + counted(results.warriors.size(), "warrior") + ": 1 battle";
  }
  text += " of " + counted(static_cast<std::uint64_t>(settings.rounds), "round") + ", core size " +
          std::to_string(settings.coreSize) + ", " + rulesText(settings.hill);
  text += ", points " + settings.scoreFormula + ", seed " + std::to_string(settings.seed);
  return text;
}

}  // namespace

std::string formatMeleeTable(const MeleeResults& results) {
  const std::vector<MeleeStanding> table = meleeStandings(results);
  const std::size_t size = table.empty() ? 0 : table.front().total.survivedWith.size() - 1;
  using Row = std::vector<std::string>;
  Row head{"Rank", "Name", "Points", "Per round"};
  for (std::size_t s = 1; s <= size; ++s) {
    head.push_back("S=" + std::to_string(s));
  }
  head.push_back("Losses");
  std::vector<Row> rows{head};
  for (const MeleeStanding& standing : table) {
    Row row{std::to_string(standing.rank), results.warriors[standing.warrior].name,
            std::to_string(standing.total.points), perRound(standing.total.points, standing.rounds())};
    for (std::size_t s = 1; s <= size; ++s) {
      row.push_back(std::to_string(standing.total.survivedWith[s]));
    }
    row.push_back(std::to_string(standing.total.losses));
    rows.push_back(std::move(row));
  }
  return meleeHeading(results) + "\n" + formatColumns(rows, 1);
}

namespace {

Json survivedJson(const MeleeTally& tally) {
  Json survived = Json::array();
  for (std::size_t s = 1; s < tally.survivedWith.size(); ++s) {
    survived.push_back(tally.survivedWith[s]);
  }
  return survived;
}

}  // namespace

void writeMeleeJson(const MeleeResults& results, const std::function<void(std::string_view)>& sink) {
  const MeleeSettings& settings = results.settings;
  Json json;
  Json& s = json["settings"];
  s["melee"] = true;
  s["seed"] = settings.seed;
  s["rounds"] = settings.rounds;
  s["core_size"] = settings.coreSize;
  s["rules"] = "94";
  s["hill"] = settings.hill.hill;
  s["max_processes"] = settings.hill.maxProcesses;
  s["max_cycles"] = settings.hill.maxCycles;
  s["max_length"] = settings.hill.maxLength;
  s["min_distance"] = settings.hill.minDistance;
  s["pspace_size"] = settings.hill.pSpaceSize;
  s["placement_seed"] = settings.hill.placementSeed ? Json(*settings.hill.placementSeed) : Json(nullptr);
  s["score_formula"] = settings.scoreFormula;
  s["melee_size"] = settings.meleeSize ? Json(*settings.meleeSize) : Json(nullptr);
  s["melees"] = settings.melees ? Json(*settings.melees) : Json(nullptr);
  s["version"] = settings.version;
  Json& warriors = json["warriors"] = Json::array();
  for (const WarriorEntry& entry : results.warriors) {
    warriors.push_back({{"name", entry.name},
                        {"file", entry.file},
                        {"length", entry.length},
                        {"start", entry.start},
                        {"hash", hashText(entry.hash)}});
  }
  Json& standings = json["standings"] = Json::array();
  for (const MeleeStanding& standing : meleeStandings(results)) {
    standings.push_back({{"rank", standing.rank},
                         {"warrior", standing.warrior},
                         {"points", standing.total.points},
                         {"rounds", standing.rounds()},
                         {"survived_with", survivedJson(standing.total)},
                         {"losses", standing.total.losses}});
  }
  Json& battles = json["battles"] = Json::array();
  for (const MeleeBattle& battle : results.battles) {
    Json entry{{"warriors", battle.warriors}, {"s", battle.s}, {"instructions", battle.instructions}};
    Json& each = entry["results"] = Json::array();
    for (std::size_t p = 0; p < battle.warriors.size(); ++p) {
      each.push_back({{"warrior", battle.warriors[p]},
                      {"points", battle.tallies[p].points},
                      {"survived_with", survivedJson(battle.tallies[p])},
                      {"losses", battle.tallies[p].losses}});
    }
    battles.push_back(std::move(entry));
  }
  sink(json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}


void writeMeleeCsv(const MeleeResults& results, const std::function<void(std::string_view)>& sink) {
  const std::size_t size = results.battles.empty() ? 0 : results.battles.front().warriors.size();
  std::string text = "battle,warrior,name,points";
  for (std::size_t s = 1; s <= size; ++s) {
    text += ",survived_with_";
    text += std::to_string(s);
  }
  text += ",losses\n";
  for (std::size_t b = 0; b < results.battles.size(); ++b) {
    const MeleeBattle& battle = results.battles[b];
    for (std::size_t p = 0; p < battle.warriors.size(); ++p) {
      const MeleeTally& tally = battle.tallies[p];
      const auto field = [&text](const std::string& value) {
        text += ',';
        text += value;
      };
      text += std::to_string(b);
      field(std::to_string(battle.warriors[p]));
      field(csvField(results.warriors[battle.warriors[p]].name));
      field(std::to_string(tally.points));
      for (std::size_t s = 1; s < tally.survivedWith.size(); ++s) {
        field(std::to_string(tally.survivedWith[s]));
      }
      field(std::to_string(tally.losses));
      text += '\n';
    }
  }
  sink(text);
}
