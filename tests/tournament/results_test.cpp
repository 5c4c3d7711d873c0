/*
 * Checks how tournament results are ranked, written as JSON and CSV, read back and merged from
 * shards. No battle is played: threeWarriors and manyWarriors build consistent results by hand,
 * and tests change copies of them to reach the case they need. Whole results are compared through
 * their JSON text, so a difference in a written field shows up. The merging tests first deal the
 * pairs out with split, whose order must agree with the one the merge expects.
 */
#include "results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hill_settings.h"
#include "pair_seed.h"
#include "version.h"

namespace {

// Three warriors, every pair played with 10 rounds, as one run records them.
Results threeWarriors() {
  Results results;
  results.settings = {.seed = 9, .rounds = 10, .coreSize = 8000, .version = "1.0.0", .against = std::nullopt, .shard = std::nullopt};
  // The fields are name, file, length, start and hash. The second name holds a comma and quotes,
  // so that it needs escaping in both JSON and CSV. The hashes are made up and need only differ.
  results.warriors = {{"imp", "imp.red", 1, 0, 0x1111},
                      {"dwarf, \"the\" bomber", "dwarf.obj", 4, 0, 0x2222},
                      {"stone", "stone.red", 3, 1, 0x3333}};
  const std::vector<Pair> pairs = canonicalPairs(3, std::nullopt);
  // The rows follow the canonical order 0-1, 0-2, 1-2, and each adds up to the 10 rounds of the
  // settings, which merging checks.
  const std::uint64_t wins[3][3] = {{2, 5, 3}, {6, 1, 3}, {0, 10, 0}};  // wins a, wins b, draws
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    PairResult pair;
    pair.a = pairs[i].a;
    pair.b = pairs[i].b;
    // The seed must be derived from the settings' seed and the two hashes, because merging refuses
    // a pair whose s is another.
    pair.s = pairSeed(9, results.warriors[pair.a].hash, results.warriors[pair.b].hash);
    pair.winsA = wins[i][0];
    pair.winsB = wins[i][1];
    pair.draws = wins[i][2];
    pair.instructions = 1000 * (i + 1);
    results.pairs.push_back(pair);
  }
  return results;
}

TEST(ResultsTest, TableRanksByScoreAndSharesTiedRanks) {
  // Pair 0-1 ends 2/5/3, pair 0-2 6/1/3, pair 1-2 0/10/0 (wins a, wins b, draws).
  Results results = threeWarriors();
  // Stone is warrior b in both its pairs: 1 + 10 = 11 wins and 3 ties give 11 * 3 + 3 = 36 points,
  // and 36 over 20 rounds is 1.800 per round.
  EXPECT_EQ(formatTable(results),
            "Round robin of 3 warriors: 3 pairs of 10 rounds, core size 8000, seed 9\n"
            "Rank  Name                 Score  Per round  Wins  Losses  Ties\n"
            "   1  stone                   36      1.800    11       6     3\n"
            "   2  imp                     30      1.500     8       6     6\n"
            "   3  dwarf, \"the\" bomber     18      0.900     5      12     3\n");
  // Two warriors on 22 points with 2 wins each share rank 1, in command-line order.
  results.pairs[0].winsA = 2, results.pairs[0].winsB = 2, results.pairs[0].draws = 6;
  // Warriors 0 and 1 now each have 2 * 3 + 6 = 12 points from their own pair and 10 from ten draws
  // with warrior 2, which has 10 + 10 = 20.
  results.pairs[1].winsA = 0, results.pairs[1].winsB = 0, results.pairs[1].draws = 10;
  results.pairs[2].winsA = 0, results.pairs[2].winsB = 0, results.pairs[2].draws = 10;
  const std::vector<Standing> tied = standings(results);
  ASSERT_EQ(tied.size(), 3u);
  EXPECT_EQ((std::vector<std::uint32_t>{tied[0].warrior, tied[1].warrior, tied[2].warrior}),
            (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ((std::vector<std::uint64_t>{tied[0].score, tied[1].score, tied[2].score}),
            (std::vector<std::uint64_t>{22, 22, 20}));
  // A shared rank uses up the places behind it: after two warriors on rank 1 comes rank 3, not 2.
  EXPECT_EQ((std::vector<std::uint32_t>{tied[0].rank, tied[1].rank, tied[2].rank}),
            (std::vector<std::uint32_t>{1, 1, 3}));
}

TEST(ResultsTest, JsonHasTheDocumentedShapeAndReadsBack) {
  const Results results = threeWarriors();
  const std::string json = toJson(results);
  const std::string start =
            "{\n  \"settings\": {\n    \"seed\": 9,\n    \"rounds\": 10,\n    \"core_size\": 8000,\n    \"version\": "
            "\"1.0.0\",\n    \"against\": null\n  },\n  \"warriors\": [";
  // An absent \"against\" is written as null, while an absent shard or hill leaves no key at all.
  EXPECT_EQ(json.substr(0, start.size()), start);
  EXPECT_NE(json.find("\"hash\": \"0000000000001111\""), std::string::npos);
  // The scores are derived from the counts: 2 * 3 + 3 = 9 for a and 5 * 3 + 3 = 18 for b.
  // Searching for the whole text also fixes the order of the keys and the indentation.
  EXPECT_NE(json.find("{\n      \"a\": 0,\n      \"b\": 1,\n      \"s\": " + std::to_string(results.pairs[0].s) +
                      ",\n      \"wins_a\": 2,\n      \"wins_b\": 5,\n      \"ties\": 3,\n      \"score_a\": 9,\n"
                      "      \"score_b\": 18,\n      \"instructions\": 1000\n    }"),
            std::string::npos);
  // Standings name a warrior by its index in the warriors array, here 2 for stone, and start with
  // the best.
  EXPECT_NE(json.find("\"standings\": [\n    {\n      \"warrior\": 2,\n      \"score\": 36,"), std::string::npos);
  const ParsedResults parsed = parseResults(json);
  ASSERT_TRUE(parsed.results) << parsed.error;
  EXPECT_EQ(toJson(*parsed.results), json);
}

// A round robin of `count` warriors with made-up results.
Results manyWarriors(std::uint32_t count) {
  Results results;
  results.settings = {.seed = 3, .rounds = 4, .coreSize = 8000, .version = "1.0.0", .against = std::nullopt, .shard = std::nullopt};
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name = "w";
    name += std::to_string(i);
    results.warriors.push_back({name, name + ".red", 5, 0, 0x1000 + i});
  }
  for (const Pair& p : canonicalPairs(count, std::nullopt)) {
    // The remainder lies between 0 and 4, so 4 - winsA cannot wrap below zero and each pair has
    // its 4 rounds. Pair 1-2, for example, gets 3 wins to 1.
    const std::uint64_t winsA = (p.a + p.b) % 5;
    results.pairs.push_back({.a = p.a,
                             .b = p.b,
                             .s = pairSeed(3, results.warriors[p.a].hash, results.warriors[p.b].hash),
                             .winsA = winsA,
                             .winsB = 4 - winsA,
                             .draws = 0,
                             .instructions = 1000u * p.b + p.a});
  }
  return results;
}

TEST(ResultsTest, JsonAndCsvWrittenInPiecesAreWholeDocuments) {
  // The writers never build the whole document; what they write in pieces
  // must still be, byte for byte, one JSON dump with two-space indentation:
  // a small tournament, one large enough to be written in several pieces,
  // and a shard that holds no pair, with a name that needs escaping.
  Results emptyShard = threeWarriors();
  // With 3 pairs dealt to 4 shards, the fourth gets none, so clearing the pairs leaves a shard
  // that is consistent with its settings.
  emptyShard.settings.shard = Shard{4, 4};
  emptyShard.pairs.clear();
  // The tab must be escaped in JSON; the last two bytes are one accented letter in UTF-8, which
  // the reference dump leaves as it is.
  emptyShard.warriors[0].name = "tab\there \xc3\xa9";
  for (const Results& results : {threeWarriors(), manyWarriors(150), emptyShard}) {
    SCOPED_TRACE(results.warriors.size());
    std::vector<std::string> pieces;
    // The piece is a view, so its text is copied into a string of its own instead of being kept
    // beyond the callback.
    writeJson(results, [&](std::string_view piece) { pieces.emplace_back(piece); });
    std::string json;
    for (const std::string& piece : pieces) {
      json += piece;
    }
    // ordered_json keeps the keys in the order they were read. The plain json type would sort
    // them, and its dump would differ from a correct document.
    EXPECT_EQ(json, nlohmann::ordered_json::parse(json).dump(2) + "\n");
    std::string csv;
    writeCsv(results, [&](std::string_view piece) {
      csv += piece;
      pieces.emplace_back(piece);
    });
    // One line for the header and one per pair. Counting line breaks works because no name here
    // contains one.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<std::ptrdiff_t>(results.pairs.size() + 1));
    // No piece holds much more than a megabyte.
    for (const std::string& piece : pieces) {
      // By now the list holds the pieces of both writers, so the bound of 1048576 + 1000 bytes
      // covers JSON and CSV alike.
      EXPECT_LT(piece.size(), (1u << 20) + 1000);
    }
  }
  EXPECT_NE(toJson(emptyShard).find("\"pairs\": [],\n"), std::string::npos);
}

TEST(ResultsTest, CsvQuotesNamesThatNeedIt) {
  const std::string csv = toCsv(threeWarriors());
  // The inner find gives the end of the header and the outer one the end of the first record, so
  // the comparison covers exactly these two lines.
  EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n') + 1) + 1),
            "a,b,name_a,name_b,s,wins_a,wins_b,ties,score_a,score_b,instructions\n"
            "0,1,imp,\"dwarf, \"\"the\"\" bomber\"," +
                std::to_string(threeWarriors().pairs[0].s) + ",2,5,3,9,18,1000\n");
}

// Results of earlier versions count "draws" where the tools now say "ties";
// a later major version's results are refused, a later minor version's read.
TEST(ResultsTest, EarlierResultsAreReadAndALaterMajorVersionRefused) {
  const std::string json = toJson(threeWarriors());
  std::string earlier = json;
  // The search goes on from the place just replaced. The new word does not contain the old one, so
  // the loop moves forward and ends.
  for (std::size_t at = earlier.find("\"ties\""); at != std::string::npos; at = earlier.find("\"ties\"", at)) {
    earlier.replace(at, 6, "\"draws\"");
  }
  const ParsedResults old = parseResults(earlier);
  ASSERT_TRUE(old.results) << old.error;
  EXPECT_EQ(toJson(*old.results), json);
  // Then "88" named Zunak's values, the row now called "zunak".
  Results byRow = threeWarriors();
  byRow.settings.hill = *findHill("zunak");
  byRow.settings.hill->name = "88";
  // This text says \"ties\", so the name \"88\" is kept as it stands. The same text with \"draws\"
  // below is read as \"zunak\": the word decides, since both texts carry version 1.0.0.
  const ParsedResults now = parseResults(toJson(byRow));
  ASSERT_TRUE(now.results) << now.error;
  EXPECT_EQ(now.results->settings.hill->name, "88");
  std::string before = toJson(byRow);
  for (std::size_t at = before.find("\"ties\""); at != std::string::npos; at = before.find("\"ties\"", at)) {
    before.replace(at, 6, "\"draws\"");
  }
  const ParsedResults then = parseResults(before);
  ASSERT_TRUE(then.results) << then.error;
  EXPECT_EQ(then.results->settings.hill->name, "zunak");
  std::string unknown = toJson(byRow);
  // The text replaced, from the quote before hill to the one after 88, is 12 characters long.
  unknown.replace(unknown.find("\"hill\": \"88\""), 12, "\"hill\": \"koth\"");
  EXPECT_EQ(parseResults(unknown).error, "settings.hill 'koth' is not one of " + hillNames());

  // Changes the version alone in an otherwise valid document, so that a refusal can come from
  // nothing else.
  const auto withVersion = [&](const std::string& version) {
    std::string text = json;
    const std::string field = "\"version\": \"1.0.0\"";
    text.replace(text.find(field), field.size(), "\"version\": \"" + version + "\"");
    return parseResults(text);
  };
  EXPECT_TRUE(withVersion("1.9.3").results);
  EXPECT_TRUE(withVersion("0.4.0").results);
  // This case relies on the major version in kVersion being below 9.
  const ParsedResults later = withVersion("9.0.0");
  EXPECT_FALSE(later.results);
  EXPECT_EQ(later.error, "written by version 9.0.0, a later major version than this one (" + std::string(kVersion) +
                             "), whose results may hold what this one does not know");
  // A version needs exactly three numeric parts: too few, too many, an empty part, a letter or a
  // suffix is refused, and so is an empty text.
  for (const char* version : {"9", "1.0", "1.0.0.0", "1..0", "x.0.0", "1.0.0-rc1", ""}) {
    EXPECT_EQ(withVersion(version).error,
              "settings.version '" + std::string(version) + "' is not a version MAJOR.MINOR.PATCH");
  }
}

TEST(ResultsTest, MalformedDocumentsAreRefused) {
  // The texts fail at different depths: no JSON, the wrong top-level type, missing settings, a
  // negative seed. The common phrase is searched for, which leaves the detail in the message free.
  for (const char* text : {"", "[]", "{\"settings\": {}}", "{\"settings\": {\"seed\": -1}}", "not json"}) {
    SCOPED_TRACE(text);
    const ParsedResults parsed = parseResults(text);
    EXPECT_FALSE(parsed.results);
    EXPECT_NE(parsed.error.find("not a tournament result"), std::string::npos);
  }
}

// Copies the whole results for each shard, so that settings and warriors agree, then deals the
// pairs out in turn. Three pairs in two shards give 0-1 and 1-2 to shard 1 and 0-2 to shard 2.
// Shard numbers start at 1, the vector's indices at 0.
std::vector<Results> split(const Results& whole, std::uint32_t count) {
  std::vector<Results> shards(count, whole);
  for (std::uint32_t i = 0; i < count; ++i) {
    shards[i].settings.shard = Shard{i + 1, count};
    shards[i].pairs.clear();
  }
  for (std::size_t i = 0; i < whole.pairs.size(); ++i) {
    shards[i % count].pairs.push_back(whole.pairs[i]);
  }
  return shards;
}

TEST(ResultsTest, MergingShardsGivesTheWholeResults) {
  const Results whole = threeWarriors();
  std::vector<Results> shards = split(whole, 2);
  std::swap(shards[0], shards[1]);  // any order of files
  // The file names go with the shards by position, so they are given in the swapped order too.
  const MergedResults merged = mergeShards(shards, {"two.json", "one.json"});
  ASSERT_TRUE(merged.results) << merged.error;
  // Equal text means that the merge dropped the shard setting and put the pairs back in canonical
  // order.
  EXPECT_EQ(toJson(*merged.results), toJson(whole));

  // More shards than pairs: the last shard holds none.
  const Results many = manyWarriors(40);
  std::vector<Results> small = split(threeWarriors(), 4);
  // 40 warriors make 780 pairs, which 7 shards do not divide evenly: the first three hold 112
  // pairs and the others 111.
  std::vector<Results> large = split(many, 7);
  std::reverse(large.begin(), large.end());
  for (const auto& [parts, expected] : {std::pair{&small, threeWarriors()}, std::pair{&large, many}}) {
    // ShardMerge takes the parts one at a time: add() returns an error or nothing, and finish()
    // gives the result once the last part is in. A merge serves one tournament, so each case makes
    // its own.
    ShardMerge merge;
    for (const Results& part : *parts) {
      ASSERT_EQ(merge.add(part, "part.json"), std::nullopt);
    }
    const MergedResults all = merge.finish();
    ASSERT_TRUE(all.results) << all.error;
    EXPECT_EQ(toJson(*all.results), toJson(expected));
  }
}

TEST(ResultsTest, MergingRefusesShardsThatDoNotFit) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*spoil)(std::vector<Results>&);
    const char* error;
  };
  // Before spoiling, s[0] is shard 1/2 with pairs 0-1 and 1-2, and s[1] is shard 2/2 with 0-2
  // alone. So removing the last pair of s[0] loses 1-2, and taking one draw from 0-2 leaves 6 + 1
  // + 2 = 9 rounds. The first file is the one that later files are measured against.
  const std::vector<Case> cases{
      {"other seed", [](auto& s) { s[1].settings.seed = 10; },
       "b.json: error: does not belong to the tournament of a.json: seed 10, not 9"},
      {"other rounds", [](auto& s) { s[1].settings.rounds = 11; },
       "b.json: error: does not belong to the tournament of a.json: 11 rounds, not 10"},
      {"other warriors", [](auto& s) { s[1].warriors[2].hash = 1; },
       "b.json: error: does not belong to the tournament of a.json: its warriors (names, files, lengths, starts or "
       "hashes) differ"},
      {"other split", [](auto& s) { s[1].settings.shard = Shard{2, 3}; },
       "b.json: error: does not belong to the tournament of a.json: it is split into 3 shards, not 2"},
      {"same shard twice", [](auto& s) { s[1] = s[0]; }, "b.json: error: shard 1/2 is also a.json"},
      {"missing shard", [](auto& s) { s.pop_back(); }, "shard 2/2 is missing: no file holds it"},
      {"missing pair", [](auto& s) { s[0].pairs.pop_back(); }, "a.json: error: pair 1-2 of its shard is missing"},
      {"extra pair", [](auto& s) { s[1].pairs.push_back(s[1].pairs[0]); },
       "b.json: error: holds pairs that are not in its shard"},
      {"wrong seed s", [](auto& s) { s[1].pairs[0].s += 1; }, "b.json: error: pair 0-2 has the seed s"},
      {"short match", [](auto& s) { s[1].pairs[0].draws -= 1; }, "b.json: error: pair 0-2 has 9 rounds, not 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Results> shards = split(threeWarriors(), 2);
    c.spoil(shards);
    const MergedResults merged = mergeShards(shards, {"a.json", "b.json"});
    EXPECT_FALSE(merged.results);
    // rfind from position 0 can match only at the start, so this tests a prefix. The seed case
    // needs that, as its expected text stops before the numbers.
    EXPECT_EQ(merged.error.rfind(c.error, 0), 0u) << merged.error;
  }
}

}  // namespace
