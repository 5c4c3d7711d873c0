#pragma once

// A tournament's results and the forms they take: the ranked table, the JSON
// document that shards are merged from, and the CSV of the pairs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hill_settings.h"
#include "pairing.h"

struct Warrior;

struct Settings {
  std::uint64_t seed = 0;
  std::int32_t rounds = 0;
  std::uint32_t coreSize = 0;
  // The settings of the '94 rules when the run played by them: the row it
  // started from (its name) and every value it played by, its core size
  // that of the run; unset for Zunak's rules.
  std::optional<HillSettings> hill = std::nullopt;
  // With the '94 rules, the first random value of every pair's match
  // (--placement-seed); unset when each pair's comes from the tournament
  // seed.
  std::optional<std::int32_t> placementSeed = std::nullopt;
  std::string version;
  // Index of the first warrior after --against; unset for a round robin.
  std::optional<std::uint32_t> against;
  // Set in the results of one shard only.
  std::optional<Shard> shard;
};

// What results record of a warrior: enough to tell that two runs used the
// same programs, without the programs themselves.
struct WarriorEntry {
  std::string name;
  std::string file;
  std::uint32_t length = 0;
  std::uint32_t start = 0;
  std::uint64_t hash = 0;
  bool operator==(const WarriorEntry&) const = default;
};

// What results record of each warrior, in order.
std::vector<WarriorEntry> warriorEntries(const std::vector<Warrior>& warriors);

struct PairResult {
  std::uint32_t a = 0;  // Program #1
  std::uint32_t b = 0;
  std::int32_t s = 0;   // the seed of its placement generator (under the '94 rules: its first random value)
  std::uint64_t winsA = 0;
  std::uint64_t winsB = 0;
  std::uint64_t draws = 0;
  std::uint64_t instructions = 0;

  std::uint64_t scoreA() const;
  std::uint64_t scoreB() const;
  std::uint64_t rounds() const { return winsA + winsB + draws; }
};

struct Results {
  Settings settings;
  std::vector<WarriorEntry> warriors;
  std::vector<PairResult> pairs;  // in canonical order
};

struct Standing {
  std::uint32_t warrior = 0;
  std::uint32_t rank = 0;  // from 1; equal scores share a rank
  std::uint64_t score = 0;
  std::uint64_t wins = 0;
  std::uint64_t losses = 0;
  std::uint64_t draws = 0;
  std::uint64_t rounds() const { return wins + losses + draws; }
};

// Every warrior, best first: by score, then by wins, then in the order of
// the command line.
std::vector<Standing> standings(const Results& results);

// The heading line and the ranked table, without timings; for a run with
// --against, in place of the table, each warrior before --against against
// each opponent and in all (wins, losses, ties, score, per round and per
// 100 rounds).
std::string formatTable(const Results& results);

// The first random value of a pair's placements: pairSeed for the
// Zunak's rules and for the '94 rules without --placement-seed.
std::int32_t expectedS(const Settings& settings, std::uint64_t hashA, std::uint64_t hashB);

// Rounds and instructions of all pairs.
std::uint64_t totalRounds(const Results& results);
std::uint64_t totalInstructions(const Results& results);
// How fast a run played: " in S seconds, R million instructions per
// second", for `instructions` run in `seconds`.
std::string speedText(double seconds, std::uint64_t instructions);

// The JSON document (two-space indentation, keys in the documented order,
// a final newline) and the CSV table of the pairs. The write functions hand
// the text to `sink` in pieces as it is made, so that a large tournament's
// output is never held whole in memory.
using TextSink = std::function<void(std::string_view)>;
void writeJson(const Results& results, const TextSink& sink);
void writeCsv(const Results& results, const TextSink& sink);
std::string toJson(const Results& results);
std::string toCsv(const Results& results);

struct ParsedResults {
  std::optional<Results> results;
  std::string error;  // what is wrong, without the file name
};

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string csvField(const std::string& text);

// A warrior's hash from its 16 lower-case hexadecimal digits.
std::optional<std::uint64_t> parseHash(const std::string& text);

// Rows of text as aligned columns, two blanks apart: every column to the
// right but `leftColumn`; each line without trailing blanks.
std::string formatColumns(const std::vector<std::vector<std::string>>& rows, std::size_t leftColumn);

// Reads a JSON document that toJson wrote.
ParsedResults parseResults(const std::string& text);

// Combines the results of the shards of one tournament into the results
// that one run without shards gives. `names` label the messages.
struct MergedResults {
  std::optional<Results> results;
  std::string error;  // a complete message naming the file at fault
};
MergedResults mergeShards(const std::vector<Results>& shards, const std::vector<std::string>& names);

// The same, one shard at a time: keeps the first shard's settings and
// warriors and puts every pair in its place, so that a merge of many shards
// holds the pairs' results once and no shard beyond the one being added.
class ShardMerge {
 public:
  ShardMerge();
  // Adds the results of one shard, read from the file `name`; on failure
  // returns a complete message naming the file at fault.
  std::optional<std::string> add(Results shard, const std::string& name);
  // The merged results, or why there are none (a shard that no file held).
  MergedResults finish();

 private:
  std::optional<std::string> place(std::vector<PairResult> pairs, std::uint32_t index, const std::string& name);

  std::optional<Results> merged_;  // the pairs not yet added are zero
  std::string firstName_;
  std::vector<Pair> order_;  // the canonical order of the pairs
  std::vector<std::optional<std::string>> holders_;  // by shard index - 1: the file that held it
};
