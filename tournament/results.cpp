/*
 * Turns the pair results of a tournament into standings, a text table, JSON and CSV, reads the
 * JSON back, and joins the results of shards into one. Scores and standings are worked out from
 * the wins and draws of the pairs whenever they are needed, so the pairs remain the one source of
 * truth. JSON and CSV pass through a buffer that hands the sink large pieces, and toJson and toCsv
 * are the same writers with a string as the sink. For a merge, the first result given to
 * ShardMerge::add sets the settings and warriors that later ones must match, place() puts each
 * shard's pairs at their canonical positions, and finish() succeeds only when no shard is missing.
 */
#include "results.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "hill_settings.h"
#include "pair_seed.h"
#include "result_file.h"
#include "rules.h"
#include "warrior.h"

using Json = nlohmann::ordered_json;

// Scores are derived, not stored: the writers put them in their output, but parseResults does not
// read them back, so a change of the two constants also changes the scores of older results once
// they are loaded.
std::uint64_t PairResult::scoreA() const { return winsA * rules::kWinScore + draws * rules::kDrawScore; }
std::uint64_t PairResult::scoreB() const { return winsB * rules::kWinScore + draws * rules::kDrawScore; }

// While the sums are collected, a row's position equals its warrior's index, so pairs find their
// rows directly. Sorting ends that, which is why it comes last and why each row carries its own
// warrior index.
std::vector<Standing> standings(const Results& results) {
  std::vector<Standing> table(results.warriors.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i].warrior = static_cast<std::uint32_t>(i);
  }
  for (const PairResult& pair : results.pairs) {
    Standing& a = table[pair.a];
    Standing& b = table[pair.b];
    a.score += pair.scoreA();
    b.score += pair.scoreB();
    a.wins += pair.winsA;
    a.losses += pair.winsB;
    b.wins += pair.winsB;
    b.losses += pair.winsA;
    a.draws += pair.draws;
    b.draws += pair.draws;
  }
  // Wins decide the order among equal scores. The sort is stable, so warriors equal in both stay
  // in the order of the warrior list and the output is reproducible.
  std::stable_sort(table.begin(), table.end(), [](const Standing& x, const Standing& y) {
    return x.score != y.score ? x.score > y.score : x.wins > y.wins;
  });
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Only the score makes a tie; wins affect the order but not the rank. After a tie the rank
    // jumps to the position: scores 9, 9, 4 get the ranks 1, 1, 3.
    const bool tied = i > 0 && table[i].score == table[i - 1].score;
    table[i].rank = tied ? table[i - 1].rank : static_cast<std::uint32_t>(i + 1);
  }
  return table;
}

std::uint64_t totalRounds(const Results& results) {
  std::uint64_t rounds = 0;
  for (const PairResult& pair : results.pairs) {
    rounds += pair.rounds();
  }
  return rounds;
}

std::uint64_t totalInstructions(const Results& results) {
  std::uint64_t instructions = 0;
  for (const PairResult& pair : results.pairs) {
    instructions += pair.instructions;
  }
  return instructions;
}

// The text starts with a space so that it can follow other words. For 2 seconds and 50,000,000
// instructions it reads " in 2.00 seconds, 25.0 million instructions per second"; a time of zero
// gives a speed of 0.0 rather than a division by zero.
std::string speedText(double seconds, std::uint64_t instructions) {
  char text[96];
  std::snprintf(text, sizeof text, " in %.2f seconds, %.1f million instructions per second", seconds,
                seconds > 0 ? static_cast<double>(instructions) / seconds / 1e6 : 0.0);
  return text;
}

std::vector<WarriorEntry> warriorEntries(const std::vector<Warrior>& warriors) {
  std::vector<WarriorEntry> list;
  for (const Warrior& warrior : warriors) {
    list.push_back({warrior.name, warrior.file, static_cast<std::uint32_t>(warrior.words.size()), warrior.start,
                    warrior.hash});
  }
  return list;
}

// The random value a pair must have been played with. A placement seed counts only together with
// hill settings and is then the same for all pairs; otherwise the value depends on the run's seed
// and on both hashes, passed in the order a, b. checkPair compares the stored value with this one,
// so any change here makes earlier results fail to merge.
std::int32_t expectedS(const Settings& settings, std::uint64_t hashA, std::uint64_t hashB) {
  if (settings.hill && settings.placementSeed) {
    return *settings.placementSeed;
  }
  return pairSeed(settings.seed, hashA, hashB);
}

namespace {

// "'94 rules of 94nop", with the values that differ from the row, and the
// placement seed.
std::string rulesText(const Settings& settings) {
  // The caller must have made sure that settings.hill is set, as heading() does.
  const HillSettings& values = *settings.hill;
  std::string text = "'94 rules of " + std::string(values.name);
  std::vector<std::string> changed;
  // When no row has this name there is nothing to compare with, so note() lists all five values;
  // the zeros passed as row values are then never looked at.
  const std::optional<HillSettings> row = findHill(values.name);
  // Collects only what departs from the named row: if just the cycles were changed to 5000, the
  // text gains " (max cycles 5000)", and if nothing differs there are no parentheses at all.
  const auto note = [&](const char* what, std::uint32_t value, std::uint32_t rowValue) {
    if (!row || value != rowValue) {
      changed.push_back(std::string(what) + " " + std::to_string(value));
    }
  };
  note("max processes", values.maxProcesses, row ? row->maxProcesses : 0);
  note("max cycles", values.maxCycles, row ? row->maxCycles : 0);
  note("max length", values.maxLength, row ? row->maxLength : 0);
  note("min distance", values.minDistance, row ? row->minDistance : 0);
  note("P-space size", values.pSpaceSize, row ? row->pSpaceSize : 0);
  if (!changed.empty()) {
    text += " (";
    for (std::size_t i = 0; i < changed.size(); ++i) {
      text += (i > 0 ? ", " : "") + changed[i];
    }
    text += ")";
  }
  if (settings.placementSeed) {
    text += ", placement seed " + std::to_string(*settings.placementSeed);
  }
  return text;
}

// Forms the plural by adding "s", so it suits regular nouns only: "1 pair", but "0 pairs" and "2
// pairs".
std::string counted(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string heading(const Results& results) {
  const Settings& settings = results.settings;
  const std::size_t count = results.warriors.size();
  std::string text;
  if (settings.against) {
    // The first `against` warriors of the list are the challengers and the rest their opponents,
    // so 10 warriors with against = 2 read "2 warriors against 8 warriors".
    text = counted(*settings.against, "warrior") + " against " + counted(count - *settings.against, "warrior");
  } else {
    text = "Round robin of " + counted(count, "warrior");
  }
  // Counts the pairs of the whole tournament, even when the results hold one shard. With 6
  // warriors in a round robin there are 15, and a shard that is one of three says "5 of 15 pairs".
  const std::size_t allPairs = pairCount(count, settings.against);
  text += ": ";
  if (settings.shard) {
    text += "shard " + shardText(*settings.shard) + ", " + std::to_string(results.pairs.size()) + " of ";
  }
  text += counted(allPairs, "pair") + " of " + counted(static_cast<std::size_t>(settings.rounds), "round") + ", core size " +
          std::to_string(settings.coreSize);
  if (settings.hill) {
    text += ", " + rulesText(settings);
  }
  text += ", seed " + std::to_string(settings.seed);
  return text;
}

std::string perRound(std::uint64_t score, std::uint64_t rounds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", rounds == 0 ? 0.0 : static_cast<double>(score) / static_cast<double>(rounds));
  return text;
}

// Text already as wide as the column is returned whole, never cut; the check also keeps the
// unsigned subtraction from wrapping. Widths are in bytes, as formatColumns measures them.
std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

namespace {

// Each warrior before --against, against each opponent in turn and in all:
// its wins, losses, ties and score, per round and per 100 rounds, as a
// benchmark report gives them.
std::string benchmarkReport(const Results& results) {
  // Requires results.settings.against to be set, which formatTable checks before calling.
  const std::uint32_t against = *results.settings.against;
  const auto per100 = [](std::uint64_t score, std::uint64_t rounds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f",
                  rounds == 0 ? 0.0 : 100.0 * static_cast<double>(score) / static_cast<double>(rounds));
    return std::string(text);
  };
  std::string text;
  for (std::uint32_t challenger = 0; challenger < against; ++challenger) {
    using Row = std::vector<std::string>;
    std::vector<Row> rows{{"Opponent", "Wins", "Losses", "Ties", "Score", "Per round", "Per 100 rounds"}};
    // A Standing serves as a plain accumulator here; its warrior and rank stay unused.
    Standing total;
    // The pairs are scanned once for each challenger, which keeps the opponents in the order in
    // which the pairs are stored.
    for (const PairResult& pair : results.pairs) {
      if (pair.a != challenger && pair.b != challenger) {
        continue;
      }
      // Wins, losses and score are turned to the challenger's side, so the rows read correctly
      // whichever place it took in the pair. If it was b in a pair with winsA = 3 and winsB = 7,
      // the row shows 7 wins and 3 losses.
      const bool first = pair.a == challenger;
      const std::uint32_t opponent = first ? pair.b : pair.a;
      const std::uint64_t wins = first ? pair.winsA : pair.winsB;
      const std::uint64_t losses = first ? pair.winsB : pair.winsA;
      const std::uint64_t score = first ? pair.scoreA() : pair.scoreB();
      rows.push_back({results.warriors[opponent].name, std::to_string(wins), std::to_string(losses),
                      std::to_string(pair.draws), std::to_string(score), perRound(score, pair.rounds()),
                      per100(score, pair.rounds())});
      total.wins += wins;
      total.losses += losses;
      total.draws += pair.draws;
      total.score += score;
    }
    // The averages of this row come from the summed score and rounds, not from averaging the rows
    // above.
    rows.push_back({"Total", std::to_string(total.wins), std::to_string(total.losses), std::to_string(total.draws),
                    std::to_string(total.score), perRound(total.score, total.rounds()),
                    per100(total.score, total.rounds())});
    // Column 0, the opponent's name, is the one aligned to the left.
    text += results.warriors[challenger].name + " against each opponent:\n" + formatColumns(rows, 0);
  }
  return text;
}

}  // namespace

// With --against the result is one table per challenger and no ranking; a round robin gives a
// single table in the order of standings().
std::string formatTable(const Results& results) {
  if (results.settings.against) {
    return heading(results) + "\n" + benchmarkReport(results);
  }
  const std::vector<Standing> table = standings(results);
  using Row = std::vector<std::string>;
  std::vector<Row> rows{{"Rank", "Name", "Score", "Per round", "Wins", "Losses", "Ties"}};
  for (const Standing& standing : table) {
    rows.push_back({std::to_string(standing.rank), results.warriors[standing.warrior].name,
                    std::to_string(standing.score), perRound(standing.score, standing.rounds()),
                    std::to_string(standing.wins), std::to_string(standing.losses), std::to_string(standing.draws)});
  }
  // The name is the only column aligned to the left.
  return heading(results) + "\n" + formatColumns(rows, 1);
}

// Goes over the rows twice, since a column's width is known only after its longest cell has been
// seen. Rows may differ in length: widths grows to the longest row, and a shorter row simply ends
// early. A leftColumn beyond the last column aligns everything to the right.
std::string formatColumns(const std::vector<std::vector<std::string>>& rows, std::size_t leftColumn) {
  std::vector<std::size_t> widths;
  for (const std::vector<std::string>& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  std::string text;
  for (const std::vector<std::string>& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (column > 0) {
        line += "  ";
      }
      line += column == leftColumn ? padRight(row[column], widths[column]) : padLeft(row[column], widths[column]);
    }
    // Padding on the right leaves blanks at the end of a line when the left-aligned column is its
    // last; they are dropped so that lines end with visible text.
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    text += line + "\n";
  }
  return text;
}

namespace {

// Keys appear in the order they are assigned, because Json is the ordered variant. parseResults
// reads these same names, so a key renamed or dropped here must be handled there too.
Json settingsJson(const Settings& settings) {
  Json json;
  json["seed"] = settings.seed;
  json["rounds"] = settings.rounds;
  json["core_size"] = settings.coreSize;
  // Zunak's rules write no more than they always did.
  if (const auto& hill = settings.hill) {
    // The presence of this key is what tells parseResults that hill settings follow; without it
    // the settings are read back with hill unset.
    json["rules"] = "94";
    json["hill"] = hill->name;
    json["max_processes"] = hill->maxProcesses;
    json["max_cycles"] = hill->maxCycles;
    json["max_length"] = hill->maxLength;
    json["min_distance"] = hill->minDistance;
    json["pspace_size"] = hill->pSpaceSize;
    // Written as null rather than left out, since parseResults looks it up with at(), which throws
    // for a key that does not exist. The same holds for "against" below.
    json["placement_seed"] = settings.placementSeed ? Json(*settings.placementSeed) : Json(nullptr);
  }
  json["version"] = settings.version;
  json["against"] = settings.against ? Json(*settings.against) : Json(nullptr);
  // Present only for the results of one shard. ShardMerge treats its absence as shard 1 of 1.
  if (settings.shard) {
    json["shard"] = {{"index", settings.shard->index}, {"count", settings.shard->count}};
  }
  return json;
}

}  // namespace

namespace {

// Collects text and hands it on in pieces of about a megabyte.
class ChunkedWriter {
 public:
  // Keeps a reference to the sink, not a copy, so the sink must outlive the writer.
  explicit ChunkedWriter(const TextSink& sink) : sink_(sink) {}
  // The remaining text reaches the sink here, when the writer goes out of scope. Until writeJson
  // or writeCsv has returned, the sink may therefore lack the end of the document.
  ~ChunkedWriter() { flush(); }
  ChunkedWriter(const ChunkedWriter&) = delete;
  ChunkedWriter& operator=(const ChunkedWriter&) = delete;

  void add(std::string_view text) {
    buffer_ += text;
    // The size is checked after appending, so a piece can exceed kChunk by the length of the last
    // text added; one text is never split between two pieces.
    if (buffer_.size() >= kChunk) {
      flush();
    }
  }
  void flush() {
    if (!buffer_.empty()) {
      sink_(buffer_);
      buffer_.clear();
    }
  }

 private:
  static constexpr std::size_t kChunk = 1u << 20;
  const TextSink& sink_;
  std::string buffer_;
};

// Adds `value` as it appears `depth` levels deep in a document dumped with
// two-space indentation. Invalid UTF-8 in a name or path is replaced rather
// than refused.
void addNested(ChunkedWriter& out, const Json& value, int depth) {
  const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
  const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
  std::size_t from = 0;
  // dump() escapes line breaks inside strings, so each newline found belongs to the layout and may
  // be followed by extra indentation. The first line gets none because it continues text already
  // written. At depth 2, the lines after it move right by 4 spaces.
  for (std::size_t newline = text.find('\n'); newline != std::string::npos; newline = text.find('\n', from)) {
    out.add(std::string_view(text).substr(from, newline + 1 - from));
    out.add(indent);
    from = newline + 1;
  }
  out.add(std::string_view(text).substr(from));
}

// Adds the member `key` of the top-level object: an array of `count`
// elements that `element(i)` gives one at a time, so that only one of them
// is ever held as a JSON value.
template <typename Element>
void addArray(ChunkedWriter& out, const char* key, std::size_t count, bool last, Element element) {
  // The key is written without escaping, so it must be plain text that needs none, as the literals
  // in writeJson are.
  out.add("  \"");
  out.add(key);
  out.add("\": [");
  for (std::size_t i = 0; i < count; ++i) {
    // The separator goes before each element, so no comma follows the last one. An array without
    // elements closes at once as "[]", on the same line.
    out.add(i == 0 ? "\n    " : ",\n    ");
    addNested(out, element(i), 2);
  }
  out.add(count == 0 ? "]" : "\n  ]");
  out.add(last ? "\n" : ",\n");
}

}  // namespace

// The outer object is put together by hand so that the document never exists as one JSON value in
// memory. Its braces, commas and two-space indentation must match what addNested and addArray
// produce, and exactly the final member passes `last` as true.
void writeJson(const Results& results, const TextSink& sink) {
  ChunkedWriter out(sink);
  out.add("{\n  \"settings\": ");
  addNested(out, settingsJson(results.settings), 1);
  out.add(",\n");
  // The element function is called while the array is being written, so it may refer to `results`
  // without copying. The hash goes out as text, the form parseHash takes back.
  addArray(out, "warriors", results.warriors.size(), false, [&](std::size_t i) {
    const WarriorEntry& warrior = results.warriors[i];
    return Json{{"name", warrior.name},
                {"file", warrior.file},
                {"length", warrior.length},
                {"start", warrior.start},
                {"hash", hashText(warrior.hash)}};
  });
  addArray(out, "pairs", results.pairs.size(), false, [&](std::size_t i) {
    const PairResult& pair = results.pairs[i];
    return Json{{"a", pair.a},
                {"b", pair.b},
                {"s", pair.s},
                {"wins_a", pair.winsA},
                {"wins_b", pair.winsB},
                {"ties", pair.draws},
                {"score_a", pair.scoreA()},
                {"score_b", pair.scoreB()},
                {"instructions", pair.instructions}};
  });
  // Written for readers of the file: parseResults takes no numbers from this array and looks at
  // its first element only to recognize older results. Ranks are not written; the order carries
  // them.
  const std::vector<Standing> table = standings(results);
  addArray(out, "standings", table.size(), true, [&](std::size_t i) {
    const Standing& standing = table[i];
    return Json{{"warrior", standing.warrior},
                {"score", standing.score},
                {"wins", standing.wins},
                {"losses", standing.losses},
                {"ties", standing.draws}};
  });
  out.add("}\n");
}

std::string toJson(const Results& results) {
  std::string text;
  writeJson(results, [&](std::string_view piece) { text += piece; });
  return text;
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside
// it: the name a"b,c becomes "a""b,c", while plain names pass unchanged.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + "\"";
}

void writeCsv(const Results& results, const TextSink& sink) {
  ChunkedWriter out(sink);
  out.add("a,b,name_a,name_b,s,wins_a,wins_b,ties,score_a,score_b,instructions\n");
  // One string is reused for all rows, so its memory is not allocated anew for each pair.
  std::string line;
  for (const PairResult& pair : results.pairs) {
    // The order must match the header line above. Only the names can hold characters that need
    // quoting; the other fields are whole numbers.
    const std::vector<std::string> fields{std::to_string(pair.a),
                                          std::to_string(pair.b),
                                          csvField(results.warriors[pair.a].name),
                                          csvField(results.warriors[pair.b].name),
                                          std::to_string(pair.s),
                                          std::to_string(pair.winsA),
                                          std::to_string(pair.winsB),
                                          std::to_string(pair.draws),
                                          std::to_string(pair.scoreA()),
                                          std::to_string(pair.scoreB()),
                                          std::to_string(pair.instructions)};
    line.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      line += (i > 0 ? "," : "") + fields[i];
    }
    line += "\n";
    out.add(line);
  }
}

std::string toCsv(const Results& results) {
  std::string text;
  writeCsv(results, [&](std::string_view piece) { text += piece; });
  return text;
}

// Accepts exactly 16 lowercase digits. The check comes before std::stoull because that function
// would also take leading spaces, a sign or "0x", and would throw on text without digits. Sixteen
// hexadecimal digits always fit into 64 bits, so the conversion cannot overflow.
std::optional<std::uint64_t> parseHash(const std::string& text) {
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoull(text, nullptr, 16);
}

// Either `results` or `error` is set on return. Faults of content return early with their own
// message, while malformed text, a missing key or a value of the wrong type arrives as a JSON
// exception and becomes a message at the end.
ParsedResults parseResults(const std::string& text) {
  ParsedResults parsed;
  try {
    const Json json = Json::parse(text);
    Results results;
    const Json& settings = json.at("settings");
    results.settings.seed = settings.at("seed").get<std::uint64_t>();
    results.settings.rounds = settings.at("rounds").get<std::int32_t>();
    results.settings.coreSize = settings.at("core_size").get<std::uint32_t>();
    if (settings.contains("rules")) {
      if (settings["rules"] != "94") {
        parsed.error = "settings.rules is not \"94\", the only rule set that is named";
        return parsed;
      }
      // The row's name, as one that has always meant these rules: results
      // that count "draws" were written when "88" named Zunak's values.
      const Json& standings = json.at("standings");
      // Recognized by the key of the first standing; a document with an empty standings array
      // counts as a newer one and keeps its name.
      const bool before88Hill = !standings.empty() && standings[0].contains("draws");
      std::string name = settings.at("hill").get<std::string>();
      if (before88Hill) {
        name = std::string(rowNameBefore88Hill(name));
      }
      std::optional<HillSettings> hill = findHill(name);
      if (!hill) {
        parsed.error = "settings.hill '" + name + "' is not one of " + hillNames();
        return parsed;
      }
      // The row found by name is only a starting point: the values stored in the document replace
      // its own, so a run played with changed values is restored as it was played. The core size
      // comes from the settings' own "core_size", as it is not repeated among the hill values.
      hill->coreSize = results.settings.coreSize;
      hill->maxProcesses = settings.at("max_processes").get<std::uint32_t>();
      hill->maxCycles = settings.at("max_cycles").get<std::uint32_t>();
      hill->maxLength = settings.at("max_length").get<std::uint32_t>();
      hill->minDistance = settings.at("min_distance").get<std::uint32_t>();
      hill->pSpaceSize = settings.at("pspace_size").get<std::uint32_t>();
      if (!settings.at("placement_seed").is_null()) {
        results.settings.placementSeed = settings["placement_seed"].get<std::int32_t>();
      }
      results.settings.hill = hill;
    }
    results.settings.version = settings.at("version").get<std::string>();
    // Checked before the warriors and pairs are read, so a document refused for its version
    // reports that and not some later difference in form.
    if (const std::optional<std::string> fault = resultVersionFault(results.settings.version)) {
      parsed.error = *fault;
      return parsed;
    }
    if (!settings.at("against").is_null()) {
      results.settings.against = settings.at("against").get<std::uint32_t>();
    }
    if (settings.contains("shard")) {
      const Shard shard{settings["shard"].at("index").get<std::uint32_t>(),
                        settings["shard"].at("count").get<std::uint32_t>()};
      // ShardMerge::place uses index - 1 as a position in a list of `count` entries, so an index
      // of 0 or above `count` must not get through.
      if (shard.index < 1 || shard.index > shard.count) {
        parsed.error = "settings.shard is not a shard I of N with 1 <= I <= N";
        return parsed;
      }
      results.settings.shard = shard;
    }
    for (const Json& warrior : json.at("warriors")) {
      WarriorEntry entry;
      entry.name = warrior.at("name").get<std::string>();
      entry.file = warrior.at("file").get<std::string>();
      entry.length = warrior.at("length").get<std::uint32_t>();
      entry.start = warrior.at("start").get<std::uint32_t>();
      const auto hash = parseHash(warrior.at("hash").get<std::string>());
      if (!hash) {
        // The number of warriors read so far is the zero-based index of the one being read.
        parsed.error = "the hash of warrior " + std::to_string(results.warriors.size()) +
                       " is not 16 hexadecimal digits";
        return parsed;
      }
      entry.hash = *hash;
      results.warriors.push_back(std::move(entry));
    }
    for (const Json& pair : json.at("pairs")) {
      PairResult result;
      result.a = pair.at("a").get<std::uint32_t>();
      result.b = pair.at("b").get<std::uint32_t>();
      result.s = pair.at("s").get<std::int32_t>();
      result.winsA = pair.at("wins_a").get<std::uint64_t>();
      result.winsB = pair.at("wins_b").get<std::uint64_t>();
      // Results written before the tools said "ties" everywhere count "draws".
      result.draws = (pair.contains("ties") ? pair.at("ties") : pair.at("draws")).get<std::uint64_t>();
      result.instructions = pair.at("instructions").get<std::uint64_t>();
      results.pairs.push_back(result);
    }
    // Handed over only after the last pair has been read, so a failure midway never leaves partial
    // results behind.
    parsed.results = std::move(results);
  } catch (const nlohmann::json::exception& error) {
    parsed.error = std::string("not a tournament result: ") + error.what();
  }
  return parsed;
}

namespace {

// Starts the message for a result that does not match the first one: `name` is the file complained
// of, `first` the one it was compared with.
std::string sameAs(const std::string& name, const std::string& first) {
  return name + ": error: does not belong to the tournament of " + first + ": ";
}

// Checks that the pair results in `results` are those the settings and
// warriors call for, in canonical order; returns what is wrong.
std::optional<std::string> checkPair(const Results& results, const Pair& expected, const PairResult& pair) {
  const std::string which = "pair " + std::to_string(pair.a) + "-" + std::to_string(pair.b);
  // Must come first: the expected pair has valid indices, so once both agree, the lookups of
  // hashes below stay within the warrior list.
  if (pair.a != expected.a || pair.b != expected.b) {
    return which + " is not in its shard's place in the pair order";
  }
  if (pair.rounds() != static_cast<std::uint64_t>(results.settings.rounds)) {
    return which + " has " + std::to_string(pair.rounds()) + " rounds, not " +
           std::to_string(results.settings.rounds);
  }
  // Recomputes the random value from the merged settings and the hashes, which catches pairs that
  // were played with another seed or other warriors.
  if (pair.s != expectedS(results.settings, results.warriors[pair.a].hash, results.warriors[pair.b].hash)) {
    return which + " has the seed s " + std::to_string(pair.s) + ", which the settings and hashes do not give";
  }
  return std::nullopt;
}

}  // namespace

ShardMerge::ShardMerge() = default;

// The first result is taken as the reference and its warriors become those of the merge; each
// later one is compared with it field by field, so that the message can name the first difference.
// Shards may come in any order. Returns nothing on success.
std::optional<std::string> ShardMerge::add(Results shard, const std::string& name) {
  const Shard whole{1, 1};
  if (!merged_) {
    firstName_ = name;
    const std::uint32_t count = shard.settings.shard.value_or(whole).count;
    // Tested before canonicalPairs and pairCount style arithmetic relies on it: at most as many
    // warriors can stand before --against as there are in the list.
    if (shard.settings.against && *shard.settings.against > shard.warriors.size()) {
      return name + ": error: settings.against is beyond the last warrior";
    }
    // One entry per shard, empty until that shard has been placed. Its size also serves as the
    // shard count that later results must share.
    holders_.assign(count, std::nullopt);
    order_ = canonicalPairs(shard.warriors.size(), shard.settings.against);
    merged_.emplace();
    merged_->settings = shard.settings;
    // The merged results stand for the whole tournament, so they carry no shard. The index is
    // still available below because the settings were copied, not moved.
    merged_->settings.shard.reset();
    merged_->warriors = std::move(shard.warriors);
    // Room for all pairs is made at once, so each shard can write straight to its own positions,
    // whatever the order of arrival.
    merged_->pairs.resize(order_.size());
    return place(std::move(shard.pairs), shard.settings.shard.value_or(whole).index, name);
  }
  const Settings& first = merged_->settings;
  const Settings& settings = shard.settings;
  const std::uint32_t count = static_cast<std::uint32_t>(holders_.size());
  const std::string prefix = sameAs(name, firstName_);
  if (settings.seed != first.seed) {
    return prefix + "seed " + std::to_string(settings.seed) + ", not " + std::to_string(first.seed);
  }
  if (settings.rounds != first.rounds) {
    return prefix + std::to_string(settings.rounds) + " rounds, not " + std::to_string(first.rounds);
  }
  if (settings.coreSize != first.coreSize) {
    return prefix + "core size " + std::to_string(settings.coreSize) + ", not " + std::to_string(first.coreSize);
  }
  if (settings.hill != first.hill || settings.placementSeed != first.placementSeed) {
    return prefix + "it was played by other rules (--hill, its values or --placement-seed)";
  }
  if (settings.version != first.version) {
    return prefix + "version " + settings.version + ", not " + first.version;
  }
  if (settings.against != first.against) {
    return prefix + "the warriors are paired differently (--against)";
  }
  if (shard.warriors != merged_->warriors) {
    return prefix + "its warriors (names, files, lengths, starts or hashes) differ";
  }
  if (settings.shard.value_or(whole).count != count) {
    return prefix + "it is split into " + std::to_string(settings.shard.value_or(whole).count) + " shards, not " +
           std::to_string(count);
  }
  return place(std::move(shard.pairs), settings.shard.value_or(whole).index, name);
}

std::optional<std::string> ShardMerge::place(std::vector<PairResult> pairs, std::uint32_t index,
                                             const std::string& name) {
  const std::uint32_t count = static_cast<std::uint32_t>(holders_.size());
  // The entry holds the name of the result that brought this shard, so the message can say which
  // two collide.
  if (holders_[index - 1]) {
    return name + ": error: shard " + shardText({index, count}) + " is also " + *holders_[index - 1];
  }
  // Recorded before the pairs are checked, so an error further down leaves the shard marked and
  // perhaps partly filled. A merge is to be given up after its first error, as mergeShards does.
  holders_[index - 1] = name;
  // The shard's pairs are those at index - 1, index - 1 + count, ... of the
  // canonical order.
  std::size_t taken = 0;
  // `pairIndex` walks the whole order while `taken` counts through the shard's own list. For shard
  // 2 of 3 and 7 pairs in all, positions 1 and 4 are filled from the shard's pairs 0 and 1, and
  // `taken` ends at 2.
  for (std::size_t pairIndex = index - 1; pairIndex < order_.size(); pairIndex += count, ++taken) {
    if (taken >= pairs.size()) {
      return name + ": error: pair " + std::to_string(order_[pairIndex].a) + "-" + std::to_string(order_[pairIndex].b) +
             " of its shard is missing";
    }
    if (const auto problem = checkPair(*merged_, order_[pairIndex], pairs[taken])) {
      return name + ": error: " + *problem;
    }
    merged_->pairs[pairIndex] = pairs[taken];
  }
  // The loop ends with the canonical order, so anything left in the shard's list has no place in
  // the tournament.
  if (taken != pairs.size()) {
    return name + ": error: holds pairs that are not in its shard";
  }
  return std::nullopt;
}

// Call it after the last add(). It reports the lowest missing shard, and without any added result
// there is nothing to return but an error.
MergedResults ShardMerge::finish() {
  MergedResults merged;
  if (!merged_) {
    merged.error = "no result to merge";
    return merged;
  }
  const std::uint32_t count = static_cast<std::uint32_t>(holders_.size());
  for (std::uint32_t index = 1; index <= count; ++index) {
    if (!holders_[index - 1]) {
      merged.error = "shard " + shardText({index, count}) + " is missing: no file holds it";
      return merged;
    }
  }
  merged.results = std::move(merged_);
  // Moving from an optional leaves it engaged, so it is reset explicitly; the next add() then
  // counts as the first again.
  merged_.reset();
  return merged;
}

// `names` must have an entry for each shard, at the same position. Each shard is copied into
// add(), so the caller's list stays unchanged, and the first error ends the merge.
MergedResults mergeShards(const std::vector<Results>& shards, const std::vector<std::string>& names) {
  ShardMerge merge;
  for (std::size_t i = 0; i < shards.size(); ++i) {
    if (auto error = merge.add(shards[i], names[i])) {
      return MergedResults{std::nullopt, std::move(*error)};
    }
  }
  return merge.finish();
}
