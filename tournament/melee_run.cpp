/*
 * Chooses battles among several warriors, plays them on threads, and turns the outcome into a
 * table, JSON or CSV. meleeBattles picks the sets of warriors, playMelees fills one MeleeBattle
 * for each set, and meleeStandings sums these by warrior for the table and the JSON.
 * parseMeleeJson reads back what writeMeleeJson writes, so that mergeMeleeShards can join the
 * results of several shards into one. A battle names warriors by their number in the full list,
 * while its tallies go by position within the battle; the two indices must not be mixed.
 */
#include "melee_run.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <exception>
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

// The number of ways to choose k of n, or nullopt when a product on the way could pass 2^63. That
// can happen even if the final count would fit. For n = 5 and k = 3 the loop runs with k = 2 and
// gives 4, then 4 * 5 / 2 = 10.
std::optional<std::uint64_t> subsetCount(std::uint32_t n, std::uint32_t k) {
  if (k > n) {
    return 0;
  }
  // C(n, k) equals C(n, n - k), so the shorter loop gives the same count with smaller products.
  k = std::min(k, n - k);
  // C(n - k + i, i) for i = 1 ... k, each a whole number.
  std::uint64_t count = 1;
  for (std::uint32_t i = 1; i <= k; ++i) {
    const std::uint64_t factor = n - k + i;
    // Tested by division before multiplying, since the product itself could wrap around unnoticed.
    if (count > (std::uint64_t{1} << 63) / factor) {
      return std::nullopt;
    }
    // Multiply first, then divide: count / i alone need not be whole.
    count = count * factor / i;
  }
  return count;
}

// Returns ascending sets of warrior numbers; without a melee size, the single set of all warriors.
// When there are few enough subsets, all of them are returned and both sample and seed are
// ignored. Otherwise sample must not exceed the number of subsets, or the search for another
// distinct one would not end.
std::vector<std::vector<std::uint32_t>> meleeBattles(std::uint32_t warriors, std::optional<std::uint32_t> meleeSize,
                                                     std::uint64_t sample, std::uint64_t seed) {
  std::vector<std::vector<std::uint32_t>> battles;
  const std::uint32_t k = meleeSize.value_or(warriors);
  assert(k >= 1 && k <= warriors);
  const std::optional<std::uint64_t> count = subsetCount(warriors, k);
  // An empty count means too many subsets to number, which leads to the sample as well.
  if (count && *count <= kMostEverySubset) {
    // Every subset, in lexicographic order.
    std::vector<std::uint32_t> subset(k);
    for (std::uint32_t i = 0; i < k; ++i) {
      subset[i] = i;
    }
    while (true) {
      battles.push_back(subset);
      std::uint32_t i = k;
      // Position i - 1 can hold at most warriors - k + i - 1, as larger numbers must still follow
      // it. Skip the positions already at their limit, raise the one before them and restart the
      // rest just above it. With 4 warriors and k = 2, {0, 3} has its last position at the limit,
      // so it becomes {1, 2}.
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
    // Each step adds exactly one number: if t is taken, j is still free, since earlier steps drew
    // only numbers below j. With 5 warriors and k = 2, drawing 1 at j = 3 and 1 again at j = 4
    // gives {1, 4}.
    for (std::uint32_t j = warriors - k; j < warriors; ++j) {
      // The remainder is taken directly because the results of std::uniform_int_distribution
      // differ between standard libraries, which would change the battles for the same seed.
      const auto t = static_cast<std::uint32_t>(random() % (std::uint64_t{j} + 1));
      chosen.insert(chosen.contains(t) ? j : t);
    }
    std::vector<std::uint32_t> subset(chosen.begin(), chosen.end());
    // A subset drawn before is dropped and another drawn, so battles keeps the order of the first
    // draws.
    if (seen.insert(subset).second) {
      battles.push_back(std::move(subset));
    }
  }
  return battles;
}

namespace {

// A piece of the work: a battle whole, or one block of a battle's rounds.
struct Unit {
  // Index into the list of battles. For a block, the rounds are from up to but not including to; a
  // whole battle is played by the plan's count of rounds instead.
  std::size_t battle = 0;
  std::int32_t from = 0;
  std::int32_t to = 0;
  bool whole = true;
};

// Builds one line of JSON for a round. setup.first and the survivors are positions in the battle,
// translated here to warrior numbers. The battle's number and its warriors are written only for a
// tournament.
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

  // Keeps the lines until all earlier units are done, then hands on every unit that is now due. If
  // units 1 and 2 finish before unit 0, the call for 0 hands on all three. The log is called under
  // the mutex, so calls never overlap, but a slow log holds up the other threads here.
  void done(std::size_t unit, std::string lines) {
    if (!log_) {
      return;
    }
    const std::lock_guard lock(mutex_);
    waiting_.emplace(unit, std::move(lines));
    for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
      // A unit without lines is not logged but must still move next_ on, or the units after it
      // would wait for good.
      if (!it->second.empty()) {
        log_(it->second);
      }
      waiting_.erase(it);
      ++next_;
    }
  }

 private:
  // A reference, so the log passed to the constructor must outlive this object.
  const MeleeLog& log_;
  std::mutex mutex_;
  std::map<std::size_t, std::string> waiting_;
  std::size_t next_ = 0;
};

// Adds position by position, so both sides must belong to the same battle and have equally long
// lists. The threads call it with the results mutex held.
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

std::string meleeRoundLine(const std::vector<std::uint32_t>& warriors, const MeleeSetup& setup,
                           const MeleeResult& result) {
  return roundLine(0, warriors, false, setup, result);
}

// Prepares every battle, cuts the work into units and lets the threads take them in turn. A stop
// is not an error: rounds played until then are tallied and returned, and battles not reached keep
// zero tallies. Failure is returned if any thread gets no core, even when others did; exceptions
// are rethrown to the caller.
Result<std::vector<MeleeBattle>> playMelees(const std::vector<Warrior>& warriors,
                                            const std::vector<std::vector<std::uint32_t>>& battles,
                                            const MeleePlan& plan, const MeleeLog& log) {
  // A single battle of only some of the warriors counts as a tournament too, because its log lines
  // need to say who took part.
  const bool tournament = battles.size() > 1 || (!battles.empty() && battles[0].size() != warriors.size());
  std::vector<MeleeBattle> played(battles.size());
  std::vector<std::vector<MatchProgram>> programs(battles.size());
  std::vector<bool> inOrder(battles.size());
  std::size_t most = 2;
  for (std::size_t b = 0; b < battles.size(); ++b) {
    MeleeBattle& battle = played[b];
    battle.index = b;
    battle.warriors = battles[b];
    std::vector<std::uint64_t> hashes;
    for (const std::uint32_t w : battles[b]) {
      programs[b].push_back(matchProgram(warriors[w]));
      hashes.push_back(warriors[w].hash);
    }
    // Without a fixed placement seed, the value comes from the plan's seed and the hashes of the
    // battle's own warriors. It does not depend on the battle's index or on which thread plays it.
    battle.s = plan.placementSeed.value_or(meleeSeed(plan.seed, hashes));
    // Slot s of survivedWith counts rounds survived with s warriors left alive, hence one slot
    // more than there are warriors. The outputs leave out slot 0.
    battle.tallies.assign(battles[b].size(), MeleeTally{0, std::vector<std::int64_t>(battles[b].size() + 1, 0), 0});
    // P-space carries over from round to round, so a battle with a program that reads it must be
    // played in order by one thread.
    inOrder[b] = plan.settings.pSpaceSize > 0 && std::ranges::any_of(programs[b], readsPSpace);
    // The largest battle sets the size asked of meleeCore, so that each thread can use one core
    // for every unit it takes.
    most = std::max(most, battles[b].size());
  }

  // A lone battle's rounds are spread in blocks when they may be.
  std::vector<Unit> units;
  if (battles.size() == 1 && !inOrder[0] && plan.threads > 1) {
    // With 200 rounds the blocks are 0-63, 64-127, 128-191 and 192-199; std::min cuts the last one
    // short.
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
  std::atomic<bool> failed{false};
  std::exception_ptr failure;  // the first that a thread threw
  std::mutex resultsMutex;
  // Run by each thread. The core, walker, match and lines are its own; the shared tallies are
  // changed only under resultsMutex, and the programs and seeds are no longer written once the
  // threads run.
  const auto work = [&] {
    const std::unique_ptr<Core> core = meleeCore(plan.settings, most);
    if (!core) {
      noMemory = true;
      return;
    }
    std::optional<MeleePlacements> walker;  // of the lone battle, moving on only
    // next++ gives each unit to exactly one thread, in rising order. The flags are read before
    // each unit, so an error elsewhere ends this thread after its current unit.
    for (std::size_t u = next++; u < units.size() && !noMemory && !failed && !plan.stopped(); u = next++) {
      const Unit& unit = units[u];
      const std::size_t b = unit.battle;
      // A new match for each unit starts with empty tallies, so adding them at the end counts no
      // round twice.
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
        for (std::int32_t round = 0; round < plan.rounds && !plan.stopped(); ++round) {
          const MeleeSetup setup = match.setup();
          note(setup, match.play(*core));
        }
      } else {
        if (!walker) {
          walker.emplace(plan.settings, static_cast<std::uint32_t>(battles[b].size()), played[b].s);
        }
        // Draws and drops the placements of rounds that other threads play, so round r gets the
        // same placement whatever the number of threads. A thread that played rounds 0-63 and then
        // takes the block from 192 skips 128 of them. Going forward is enough because a thread's
        // blocks only rise.
        while (walker->round() < unit.from) {
          walker->next();
        }
        for (std::int32_t round = unit.from; round < unit.to && !plan.stopped(); ++round) {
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
  // What a thread throws (std::bad_alloc, the log's exception) stops the
  // others and is thrown here once they have ended.
  const auto guarded = [&] {
    // An exception that left a thread's function would end the process through std::terminate, so
    // it is kept for the calling thread.
    try {
      work();
    } catch (...) {
      const std::lock_guard lock(resultsMutex);
      if (!failure) {
        failure = std::current_exception();
      }
      failed = true;
    }
  };
  // The calling thread works too, so only threads - 1 are started. With 8 threads allowed and 3
  // units, two are started; with no units, the caller alone runs and finds nothing to do.
  const unsigned threads = std::max(1u, std::min<unsigned>(plan.threads, static_cast<unsigned>(units.size())));
  // Declared after everything the threads refer to, so that on an exception the pool is destroyed,
  // and its threads joined, while those variables still exist.
  std::vector<std::jthread> pool;
  try {
    for (unsigned t = 1; t < threads; ++t) {
      pool.emplace_back(guarded);
    }
  } catch (...) {
    failed = true;  // a thread that cannot be started: those started end
    throw;
  }
  guarded();
  // Destroying a jthread joins it. After this no thread runs, and failure and played can be read
  // without the lock.
  pool.clear();
  if (failure) {
    std::rethrow_exception(failure);
  }
  if (noMemory) {
    return Failure{{"no memory for a core of " + std::to_string(plan.settings.coreSize) + " words"}};
  }
  return played;
}

// In each round a warrior either loses or survives with some number alive, so the losses and all
// the slots add up to the rounds played.
std::int64_t MeleeStanding::rounds() const {
  std::int64_t rounds = total.losses;
  for (const std::int64_t survived : total.survivedWith) {
    rounds += survived;
  }
  return rounds;
}

// Sums the tallies of each warrior over its battles and sorts by points. The number of slots comes
// from the first battle, so the battles are expected to be of equal size.
std::vector<MeleeStanding> meleeStandings(const MeleeResults& results) {
  const std::size_t size = results.battles.empty() ? 1 : results.battles.front().warriors.size();
  std::vector<MeleeStanding> table(results.warriors.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i].warrior = static_cast<std::uint32_t>(i);
    table[i].total.survivedWith.assign(size + 1, 0);
  }
  for (const MeleeBattle& battle : results.battles) {
    for (std::size_t p = 0; p < battle.warriors.size(); ++p) {
      // Until the sort below, row i belongs to warrior i, so a warrior number can be used directly
      // as the index.
      MeleeTally& total = table[battle.warriors[p]].total;
      const MeleeTally& tally = battle.tallies[p];
      total.points += tally.points;
      total.losses += tally.losses;
      for (std::size_t s = 0; s < tally.survivedWith.size() && s < total.survivedWith.size(); ++s) {
        total.survivedWith[s] += tally.survivedWith[s];
      }
    }
  }
  // Stable, so warriors with equal points stay in the order of their numbers.
  std::stable_sort(table.begin(), table.end(),
                   [](const MeleeStanding& x, const MeleeStanding& y) { return x.total.points > y.total.points; });
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Equal points share a rank and the next rank skips ahead: points 30, 20, 20, 10 give ranks 1,
    // 2, 2, 4.
    const bool tied = i > 0 && table[i].total.points == table[i - 1].total.points;
    table[i].rank = tied ? table[i - 1].rank : static_cast<std::uint32_t>(i + 1);
  }
  return table;
}

namespace {

std::string counted(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A warrior without rounds gets 0.000 rather than a division by zero; 500 points in 200 rounds
// give 2.500.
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
           ": ";
    if (settings.shard) {
      // The size of the whole tournament, not of this shard: the sample size if one was set,
      // otherwise the number of subsets.
      const std::uint64_t all =
          settings.melees ? *settings.melees
                          : subsetCount(static_cast<std::uint32_t>(results.warriors.size()), *settings.meleeSize).value_or(0);
      text += "shard " + shardText(*settings.shard) + ", " + std::to_string(results.battles.size()) + " of " +
              counted(all, "battle");
    } else {
      text += counted(results.battles.size(), "battle");
    }
  } else {
    text = "Melee of " + counted(results.warriors.size(), "warrior") + ": 1 battle";
  }
  text += " of " + counted(static_cast<std::uint64_t>(settings.rounds), "round") + ", core size " +
          std::to_string(settings.coreSize) + ", " + rulesText(settings.hill, settings.placementSeed);
  text += ", points " + settings.scoreFormula + ", seed " + std::to_string(settings.seed);
  return text;
}

}  // namespace

std::string formatMeleeTable(const MeleeResults& results) {
  const std::vector<MeleeStanding> table = meleeStandings(results);
  // The number of S columns, one less than the slots because slot 0 is not shown. An empty table
  // has no first row to ask.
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

// Leaves out slot 0, so the first element is for one survivor; parseMeleeJson puts the slot back.
Json survivedJson(const MeleeTally& tally) {
  Json survived = Json::array();
  for (std::size_t s = 1; s < tally.survivedWith.size(); ++s) {
    survived.push_back(tally.survivedWith[s]);
  }
  return survived;
}

}  // namespace

// Writes the keys in the order they are set here and passes the whole text to sink in one call.
// parseMeleeJson does not read the standings, which follow from the battles.
void writeMeleeJson(const MeleeResults& results, const std::function<void(std::string_view)>& sink) {
  const MeleeSettings& settings = results.settings;
  Json json;
  // ordered_json keeps its keys in a vector, so adding a key can move the values before it. Each
  // section is therefore finished before the next key is added to json, and s must not be used
  // after that.
  Json& s = json["settings"];
  s["melee"] = true;
  s["seed"] = settings.seed;
  s["rounds"] = settings.rounds;
  s["core_size"] = settings.coreSize;
  s["rules"] = "94";
  s["hill"] = settings.hill.name;
  s["max_processes"] = settings.hill.maxProcesses;
  s["max_cycles"] = settings.hill.maxCycles;
  s["max_length"] = settings.hill.maxLength;
  s["min_distance"] = settings.hill.minDistance;
  s["pspace_size"] = settings.hill.pSpaceSize;
  s["placement_seed"] = settings.placementSeed ? Json(*settings.placementSeed) : Json(nullptr);
  s["score_formula"] = settings.scoreFormula;
  s["melee_size"] = settings.meleeSize ? Json(*settings.meleeSize) : Json(nullptr);
  s["melees"] = settings.melees ? Json(*settings.melees) : Json(nullptr);
  s["version"] = settings.version;
  if (settings.shard) {
    s["shard"] = {{"index", settings.shard->index}, {"count", settings.shard->count}};
  }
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
    Json entry{{"index", battle.index},
               {"warriors", battle.warriors},
               {"s", battle.s},
               {"instructions", battle.instructions}};
    Json& each = entry["results"] = Json::array();
    for (std::size_t p = 0; p < battle.warriors.size(); ++p) {
      each.push_back({{"warrior", battle.warriors[p]},
                      {"points", battle.tallies[p].points},
                      {"survived_with", survivedJson(battle.tallies[p])},
                      {"losses", battle.tallies[p].losses}});
    }
    battles.push_back(std::move(entry));
  }
  // Names may hold bytes that are not valid UTF-8. With replace these become the replacement
  // character, where the default would throw.
  sink(json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}


// Writes one row for each warrior of each battle. The header takes its survived_with columns from
// the first battle, so rows line up only if all battles have the same size.
void writeMeleeCsv(const MeleeResults& results, const std::function<void(std::string_view)>& sink) {
  const std::size_t size = results.battles.empty() ? 0 : results.battles.front().warriors.size();
  std::string text = "battle,warrior,name,points";
  for (std::size_t s = 1; s <= size; ++s) {
    text += ",survived_with_";
    text += std::to_string(s);
  }
  text += ",losses\n";
  for (const MeleeBattle& battle : results.battles) {
    for (std::size_t p = 0; p < battle.warriors.size(); ++p) {
      const MeleeTally& tally = battle.tallies[p];
      // Puts the comma before the value, which is why the battle index, first in the row, is added
      // without it.
      const auto field = [&text](const std::string& value) {
        text += ',';
        text += value;
      };
      text += std::to_string(battle.index);
      field(std::to_string(battle.warriors[p]));
      // The name is free text and could hold a comma or a quote, so it goes through csvField.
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

bool isMeleeJson(const std::string& text) {
  // With exceptions off, broken text gives a discarded value, which is not an object, and the
  // answer is false.
  const Json json = Json::parse(text, nullptr, false);
  // On a const Json, operator[] must not be given a missing key, so contains has to come first.
  return json.is_object() && json.contains("settings") && json["settings"].is_object() &&
         json["settings"].value("melee", false) == true;
}

// Returns either results or an error message. The results are stored only at the very end, so an
// error on the way leaves none half filled. A missing key or a wrong type throws inside the JSON
// library and is caught below.
ParsedMelee parseMeleeJson(const std::string& text) {
  ParsedMelee parsed;
  try {
    const Json json = Json::parse(text);
    const Json& s = json.at("settings");
    MeleeResults results;
    MeleeSettings& settings = results.settings;
    settings.seed = s.at("seed").get<std::uint64_t>();
    settings.rounds = s.at("rounds").get<std::int32_t>();
    settings.coreSize = s.at("core_size").get<std::uint32_t>();
    const std::string name = s.at("hill").get<std::string>();
    const std::optional<HillSettings> row = findHill(name);
    if (!row) {
      parsed.error = "error: settings.hill '" + name + "' is not one of " + hillNames();
      return parsed;
    }
    // The named hill gives the starting values; the limits stored in the file then replace its
    // own, so the file's numbers count.
    settings.hill = *row;
    settings.hill.coreSize = settings.coreSize;
    settings.hill.maxProcesses = s.at("max_processes").get<std::uint32_t>();
    settings.hill.maxCycles = s.at("max_cycles").get<std::uint32_t>();
    settings.hill.maxLength = s.at("max_length").get<std::uint32_t>();
    settings.hill.minDistance = s.at("min_distance").get<std::uint32_t>();
    settings.hill.pSpaceSize = s.at("pspace_size").get<std::uint32_t>();
    if (!s.at("placement_seed").is_null()) {
      settings.placementSeed = s.at("placement_seed").get<std::int32_t>();
    }
    settings.scoreFormula = s.at("score_formula").get<std::string>();
    if (!s.at("melee_size").is_null()) {
      settings.meleeSize = s.at("melee_size").get<std::uint32_t>();
    }
    if (!s.at("melees").is_null()) {
      settings.melees = s.at("melees").get<std::uint64_t>();
    }
    settings.version = s.at("version").get<std::string>();
    if (s.contains("shard")) {
      const Shard shard{s.at("shard").at("index").get<std::uint32_t>(), s.at("shard").at("count").get<std::uint32_t>()};
      // mergeMeleeShards uses index - 1 as a position among count entries and relies on this
      // range.
      if (shard.count == 0 || shard.index == 0 || shard.index > shard.count) {
        parsed.error = "error: not a shard I/N with 1 <= I <= N";
        return parsed;
      }
      settings.shard = shard;
    }
    for (const Json& entry : json.at("warriors")) {
      WarriorEntry warrior;
      warrior.name = entry.at("name").get<std::string>();
      warrior.file = entry.at("file").get<std::string>();
      warrior.length = entry.at("length").get<std::uint32_t>();
      warrior.start = entry.at("start").get<std::uint32_t>();
      const std::string hash = entry.at("hash").get<std::string>();
      // Checked before std::stoull, whose exceptions are not of the JSON library and would pass
      // the catch below. Upper-case digits are refused too.
      if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string::npos) {
        parsed.error = "error: a warrior's hash is not 16 hexadecimal digits";
        return parsed;
      }
      warrior.hash = std::stoull(hash, nullptr, 16);
      results.warriors.push_back(std::move(warrior));
    }
    for (const Json& entry : json.at("battles")) {
      MeleeBattle battle;
      battle.index = entry.at("index").get<std::uint64_t>();
      battle.warriors = entry.at("warriors").get<std::vector<std::uint32_t>>();
      battle.s = entry.at("s").get<std::int32_t>();
      battle.instructions = entry.at("instructions").get<std::uint64_t>();
      const Json& each = entry.at("results");
      if (each.size() != battle.warriors.size()) {
        parsed.error = "error: a battle's results do not match its warriors";
        return parsed;
      }
      for (std::size_t p = 0; p < battle.warriors.size(); ++p) {
        // The warriors are read before the battles so that this check can be made; meleeStandings
        // and the CSV later use these numbers as indices unchecked. The results must also name the
        // warriors in the battle's own order.
        if (battle.warriors[p] >= results.warriors.size() || each[p].at("warrior") != battle.warriors[p]) {
          parsed.error = "error: a battle names a warrior that the results do not hold";
          return parsed;
        }
        MeleeTally tally;
        tally.points = each[p].at("points").get<std::int64_t>();
        tally.losses = each[p].at("losses").get<std::int64_t>();
        // Restores slot 0, which the JSON omits, so that slot s again stands for s survivors. A
        // battle of 3 must end up with 4 slots.
        tally.survivedWith = {0};
        for (const Json& count : each[p].at("survived_with")) {
          tally.survivedWith.push_back(count.get<std::int64_t>());
        }
        if (tally.survivedWith.size() != battle.warriors.size() + 1) {
          parsed.error = "error: a warrior's rounds survived do not match its battle";
          return parsed;
        }
        battle.tallies.push_back(std::move(tally));
      }
      results.battles.push_back(std::move(battle));
    }
    parsed.results = std::move(results);
  } catch (const Json::exception& e) {
    parsed.error = std::string("error: not the JSON of a melee: ") + e.what();
  }
  return parsed;
}

// Joins the shards of one tournament, given in any order. There must be at least one, and names[i]
// is the name used in errors about shards[i].
Result<MeleeResults> mergeMeleeShards(std::vector<MeleeResults> shards, const std::vector<std::string>& names) {
  const auto fault = [](const std::string& name, const std::string& message) {
    return Failure{{name + ": error: " + message}};
  };
  MeleeSettings common = shards.front().settings;
  if (!common.shard || !common.meleeSize) {
    return fault(names.front(), "not the results of a shard of a tournament of melees");
  }
  const std::uint32_t count = common.shard->count;
  // The shard is the one setting that may differ, so it is cleared on both sides before the
  // settings are compared.
  common.shard.reset();
  std::vector<bool> seen(count, false);
  for (std::size_t i = 0; i < shards.size(); ++i) {
    MeleeSettings settings = shards[i].settings;
    if (!settings.shard || settings.shard->count != count) {
      return fault(names[i], "not a shard of " + std::to_string(count) + " like " + names.front());
    }
    const std::uint32_t index = settings.shard->index;
    settings.shard.reset();
    if (settings != common || shards[i].warriors != shards.front().warriors) {
      return fault(names[i], "not a shard of the same tournament as " + names.front());
    }
    // With doubles refused here and gaps found below, the input is exactly one of each shard from
    // 1 to count.
    if (seen[index - 1]) {
      return fault(names[i], "shard " + std::to_string(index) + "/" + std::to_string(count) + " is given twice");
    }
    seen[index - 1] = true;
  }
  for (std::uint32_t index = 1; index <= count; ++index) {
    if (!seen[index - 1]) {
      return Failure{{"Zuntour: error: shard " + std::to_string(index) + "/" + std::to_string(count) + " is missing"}};
    }
  }
  MeleeResults merged;
  merged.settings = common;
  merged.warriors = shards.front().warriors;
  for (MeleeResults& shard : shards) {
    for (MeleeBattle& battle : shard.battles) {
      merged.battles.push_back(std::move(battle));
    }
  }
  // Sorting by index brings back the order of the whole tournament, whichever shard each battle
  // came from.
  std::ranges::sort(merged.battles, {}, &MeleeBattle::index);
  const std::optional<std::uint64_t> subsets =
      subsetCount(static_cast<std::uint32_t>(merged.warriors.size()), *common.meleeSize);
  const std::uint64_t battles = common.melees ? *common.melees : subsets.value_or(0);
  if (merged.battles.size() != battles) {
    return Failure{{"Zuntour: error: the shards do not hold every battle exactly once"}};
  }
  // With the right number of battles, sorted, index i at position i means none is missing or
  // doubled. Indices 0, 1, 1, 3 have the right count for 4 battles but fail at position 2.
  for (std::size_t i = 0; i < merged.battles.size(); ++i) {
    if (merged.battles[i].index != i) {
      return Failure{{"Zuntour: error: the shards do not hold every battle exactly once"}};
    }
  }
  return merged;
}
