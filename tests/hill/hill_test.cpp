// The hill's library: the ranking rule, the rate limit, and the store with
// evaluations on a small hill of tiny warriors.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hill_evaluation.h"
#include "hill_html.h"
#include "hill_ranking.h"
#include "hill_store.h"
#include "hill_submission.h"
#include "hill_views.h"
#include "rate_limiter.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Tests the hill's library in process, from pure functions up to a store on disk. The ranking and
// rate-limit tests pass in their own data and clock times, so they need neither a database nor a
// sleep. The store tests follow one path: checkSource reads a text, enqueue puts it in the queue
// under its author's token, evaluateNext plays it against the residents, and the results are read
// back from the store. Expectations such as warrior(3) rest on ids that count up from 1 in queue
// order, so the order of the queue calls matters. Other tests alter the database file between
// closing and reopening it, or give hand-made rows to a page.
struct RankingCase {
  const char* name;
  // In order of entry, which decides between equal scores; the ids need not ascend.
  std::vector<std::int64_t> warriors;
  // Each holds the first warrior, the second, the first's wins, the second's wins and the ties.
  // {2, 1, 1, 2, 3} gives warrior 2 1*3 + 3 = 6 points and warrior 1 2*3 + 3 = 9.
  std::vector<PairScore> pairs;
  // The most warriors that may stay; those ranked below are expected in pushedOff.
  std::uint32_t size;
  std::vector<std::int64_t> order;   // best first
  std::vector<std::uint64_t> scores;  // in that order
  std::vector<std::int64_t> pushedOff;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const RankingCase& c, std::ostream* out) { *out << c.name; }

class RankingTest : public ::testing::TestWithParam<RankingCase> {};

TEST_P(RankingTest, RanksByScoreThenEntryAndDropsThePairsOfTheOnePushedOff) {
  const RankingCase& c = GetParam();
  const SettledHill hill = settleHill(c.warriors, c.pairs, c.size);
  std::vector<std::int64_t> order;
  std::vector<std::uint64_t> scores;
  // Ranks must run 1, 2, 3 without gaps or shared places, even where scores are equal, so each is
  // checked against its index.
  for (std::size_t i = 0; i < hill.standings.size(); ++i) {
    EXPECT_EQ(hill.standings[i].rank, i + 1);
    order.push_back(hill.standings[i].warrior);
    scores.push_back(hill.standings[i].score);
  }
  EXPECT_EQ(order, c.order);
  EXPECT_EQ(scores, c.scores);
  std::vector<std::int64_t> pushed;
  for (const StandingRow& row : hill.pushedOff) {
    pushed.push_back(row.warrior);
  }
  EXPECT_EQ(pushed, c.pushedOff);
}

// In the third case warrior 3 first has 9 points, all from its three wins over 4, while 1 and 2
// have 5 each (two ties and a win over 3). With 4 gone, 3 is left with 0 and ranks last, so scores
// must be counted again after a warrior is pushed off. The names become test names, so they must
// be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RankingTest,
    ::testing::Values(
        RankingCase{"AWinIsThreeATieOne", {1, 2}, {{2, 1, 1, 2, 3}}, 5, {1, 2}, {9, 6}, {}},
        RankingCase{"EqualScoresKeepTheEarlierEntryFirst", {3, 5, 4}, {{5, 3, 1, 1, 0}, {4, 3, 0, 0, 0}, {5, 4, 0, 0, 0}},
                    5, {3, 5, 4}, {3, 3, 0}, {}},
        // 3 is first only through its wins over 4; once 4 is pushed off
        // they no longer count and 3 falls to last.
        RankingCase{"ThePushedOffOnesPairsNoLongerCount",
                    {1, 2, 3, 4},
                    {{2, 1, 0, 0, 2}, {3, 1, 0, 1, 0}, {3, 2, 0, 1, 0}, {4, 3, 0, 3, 0}},
                    3,
                    {1, 2, 3},
                    {5, 5, 0},
                    {4}},
        RankingCase{"PairsOfOthersAreIgnored", {1, 2}, {{9, 1, 5, 0, 0}, {2, 1, 0, 0, 1}}, 2, {1, 2}, {1, 1}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RateLimiterTest, AllowsEachClientItsRequestsInAnyMinute) {
  RateLimiter limiter(2);
  // Times are passed to allow, so the test moves the clock itself and the waits it expects are
  // exact.
  const auto start = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(limiter.allow("a", start));
  EXPECT_TRUE(limiter.allow("a", start + std::chrono::seconds(30)));
  RateLimiter::Clock::duration retryAfter{};
  EXPECT_FALSE(limiter.allow("a", start + std::chrono::seconds(59), &retryAfter));
  // The oldest request counted is from second 0 and stops counting at second 60, one second after
  // this attempt.
  EXPECT_EQ(retryAfter, std::chrono::seconds(1));
  EXPECT_TRUE(limiter.allow("b", start + std::chrono::seconds(59)));
  // The first request is a minute old: one more is allowed, then no more.
  EXPECT_TRUE(limiter.allow("a", start + std::chrono::seconds(60)));
  // The requests of seconds 30 and 60 fill the limit. The older one lapses at second 90, hence 90
  // - 61 = 29 seconds to wait. The attempt refused at second 59 was not counted, or the one at
  // second 60 would have been refused too.
  EXPECT_FALSE(limiter.allow("a", start + std::chrono::seconds(61), &retryAfter));
  EXPECT_EQ(retryAfter, std::chrono::seconds(29));
}

// Warriors for the nano settings (core 80, at most 5 instructions).
std::string source(const std::string& name, const std::string& author, const std::string& code) {
  // The ;name and ;author lines are required by checkSource, and the store tells warriors and
  // authors apart by them.
  return ";redcode-94\n;name " + name + "\n;author " + author + "\n" + code;
}
const std::string kQuitter = "DAT.F #0, #0\n";
const std::string kSitter = "JMP.A $0, $0\n";
// Each loop adds 3 to the B-field of the DAT and copies the DAT to where that field points. The
// first copy lands 3 cells past the DAT, 6 past the first instruction. With four instructions it
// fits the limit of 5.
const std::string kDwarf = "ADD.AB #3, $3\nMOV.I $2, @2\nJMP.A $-2, $0\nDAT.F #0, #0\n";

class HillStoreTest : public ::testing::Test {
 protected:
  // A size of 2 makes the third warrior push one off, and 8 rounds keep the matches short. If
  // create fails, the ASSERT ends SetUp and GoogleTest skips the test's body, so no test runs with
  // a null store_.
  void SetUp() override {
    HillConfig config;
    config.title = "Test";
    config.hill = "nano";
    config.size = 2;
    config.rounds = 8;
    config.seed = 99;
    Result<std::unique_ptr<HillStore>> made = HillStore::create((dir_ / "hill.sqlite").string(), config);
    ASSERT_TRUE(made.ok()) << made.failure().lines.front();
    store_ = std::move(made.value());
    // Must name the same settings as config.hill: sources are checked and played with rules_, not
    // with what the store holds.
    rules_ = hillRules("nano").value();
  }

  // Checks and queues a source; the token of its author's first submission.
  Queued queue(const std::string& text, std::optional<std::string> token = std::nullopt, std::uint32_t length = 10) {
    // Author and name are taken from the checked source, while the text is queued as given.
    // `length` is the queue's limit for this one call, which lets a test fill the queue with few
    // submissions.
    const SourceCheck check = checkSource(text, rules_, 65536);
    EXPECT_TRUE(check.source.has_value());
    return store_->enqueue({check.source->warrior.author, check.source->warrior.name, text, token, length, {}});
  }

  // Plays the oldest waiting submission and expects there to be one. ASSERT cannot be used in a
  // function that returns a value, so a missing report fails the test here and an empty one is
  // returned for the caller to go on with.
  EvaluationReport evaluate() {
    std::optional<EvaluationReport> report = evaluateNext(*store_, rules_, 2);
    EXPECT_TRUE(report.has_value());
    return report.value_or(EvaluationReport{});
  }

  std::vector<std::string> residentNames() {
    std::vector<std::string> names;
    for (const StandingView& row : store_->standings()) {
      names.push_back(row.name);
    }
    return names;
  }

  // The history as text, such as "Quitter rank 1 2" for a move from rank 1 to 2, with "-" for a
  // rank that is not set. The store gives the newest row first, so inserting at the front turns
  // the list oldest first. It covers at most the latest 100 rows.
  std::vector<std::string> events() {
    std::vector<std::string> list;
    for (const HistoryRow& row : store_->recentHistory(100)) {
      list.insert(list.begin(), row.name + " " + row.event + " " + (row.oldRank ? std::to_string(*row.oldRank) : "-") +
                                    " " + (row.newRank ? std::to_string(*row.newRank) : "-"));
    }
    return list;
  }

  // Declared before store_, so it is destroyed after it: the store closes its database while the
  // directory still exists.
  TempDir dir_;
  std::unique_ptr<HillStore> store_;
  PlaySettings rules_;
};

// Fills the hill of two and adds a third warrior, then checks one evaluation from every side:
// pairs, standings, ages, history and the submission's state.
TEST_F(HillStoreTest, TheLastIsPushedOffAndEveryChangeIsInTheHistory) {
  queue(source("Quitter", "q", kQuitter));
  queue(source("Sitter", "s", kSitter));
  queue(source("Dwarf", "d", kDwarf));
  EXPECT_EQ(store_->waiting().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const EvaluationReport report = evaluate();
    EXPECT_FALSE(report.rejected);
    // A challenger plays the residents it finds: none for the first, one for the second, two for
    // the third.
    EXPECT_EQ(report.pairs, static_cast<std::uint32_t>(std::min(i, 2)));
  }
  // With the queue empty, evaluateNext returns no report rather than an empty one.
  EXPECT_FALSE(evaluateNext(*store_, rules_, 2).has_value());
  EXPECT_TRUE(store_->waiting().empty());

  // The quitter dies in its first turn: it loses every round to the later
  // warriors, which are Program #1.
  const std::vector<PairRow> quitterPairs = store_->pairsOf(1);
  ASSERT_EQ(quitterPairs.size(), 2u);
  for (const PairRow& pair : quitterPairs) {
    EXPECT_EQ(pair.second, 1);
    EXPECT_EQ(pair.firstWins, 8u) << pair.firstName;
    EXPECT_EQ(pair.outcomes, "11111111");
  }
  const std::vector<StandingView> table = store_->standings();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(store_->evaluatedCount(), 3u);
  EXPECT_FALSE(store_->warrior(1)->resident);
  // One evaluation stamps both changes with the same time, so a warrior leaves at the very moment
  // its successor enters.
  EXPECT_EQ(store_->warrior(1)->left, store_->warrior(3)->entered);
  // Ages count the submissions evaluated since each entered.
  for (const StandingView& row : table) {
    // Only the dwarf was evaluated after the sitter entered, and nothing after the dwarf.
    EXPECT_EQ(row.age, row.name == "Sitter" ? 1u : 0u);
  }
  // Dwarf against sitter may end either way, so both orders are accepted. If the dwarf leads, the
  // sitter drops from 1 to 2 and gets a rank row; otherwise, equal scores included, the sitter
  // stays first and no row is written for it. The quitter is third of three in both cases, and its
  // leaving is recorded before the entry.
  const std::string first = table[0].name;
  std::vector<std::string> expected{"Quitter entered - 1", "Sitter entered - 1", "Quitter rank 1 2"};
  expected.push_back("Quitter pushed off 2 3");
  if (first == "Dwarf") {
    expected.push_back("Dwarf entered - 1");
    expected.push_back("Sitter rank 1 2");
  } else {
    expected.push_back("Dwarf entered - 2");
  }
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(store_->submission(3)->state, "evaluated");
  EXPECT_EQ(store_->submission(3)->warrior, 3);
}

TEST_F(HillStoreTest, AnAuthorsWarriorOfTheSameNameReplacesItsResident) {
  const Queued first = queue(source("Sitter", "s", kSitter));
  ASSERT_TRUE(first.newToken);
  queue(source("Dwarf", "d", kDwarf));
  evaluate();
  evaluate();
  // The author is known by now, so the first submission's token is needed. The changed B-operand
  // makes the text differ while the warrior still jumps to itself.
  queue(source("Sitter", "s", "JMP.A $0, $1\n"), first.newToken);
  const EvaluationReport report = evaluate();
  // It played only the dwarf, not the warrior it replaces.
  EXPECT_EQ(report.pairs, 1u);
  // The newcomer takes the place of the old sitter, so the hill stays at two and the dwarf is not
  // pushed off.
  EXPECT_EQ(residentNames().size(), 2u);
  EXPECT_FALSE(store_->warrior(1)->resident);
  EXPECT_TRUE(store_->warrior(3)->resident);
  const std::vector<HistoryRow> history = store_->historyOf(1);
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().event, "replaced");
  // The size is tested first, so that an empty list fails the test instead of being indexed.
  EXPECT_TRUE(store_->pairsOf(3).size() == 1 && store_->pairsOf(3)[0].second == 2);
}

TEST_F(HillStoreTest, TokensGuardAnAuthorAndTheQueueHasALength) {
  const Queued first = queue(source("Sitter", "s", kSitter));
  ASSERT_EQ(first.fault, Queued::Fault::None);
  ASSERT_TRUE(first.newToken);
  // 64 characters for the token given out; the table holds a digest of 32 bytes.
  EXPECT_EQ(first.newToken->size(), 64u);
  EXPECT_EQ(first.position, 1);
  // An author is bound to its token as soon as its first submission is queued, before any
  // evaluation. A missing token and a wrong one give the same fault.
  EXPECT_EQ(queue(source("Other", "s", kSitter)).fault, Queued::Fault::WrongToken);
  EXPECT_EQ(queue(source("Other", "s", kSitter), std::string(64, '0')).fault, Queued::Fault::WrongToken);
  const Queued second = queue(source("Other", "s", kSitter), first.newToken);
  EXPECT_EQ(second.fault, Queued::Fault::None);
  EXPECT_FALSE(second.newToken);
  // The two refused submissions took no place in the queue.
  EXPECT_EQ(second.position, 2);
  // Full: a new author is not kept either, so its first submission later
  // still gets a token.
  EXPECT_EQ(queue(source("Dwarf", "d", kDwarf), std::nullopt, 2).fault, Queued::Fault::QueueFull);
  EXPECT_TRUE(queue(source("Dwarf", "d", kDwarf), std::nullopt, 3).newToken);
  // Only the digest is stored.
  SQLite::Database db((dir_ / "hill.sqlite").string());
  SQLite::Statement query(db, "SELECT length(token_sha256) FROM authors");
  while (query.executeStep()) {
    EXPECT_EQ(query.getColumn(0).getInt(), 32);
  }
}

TEST_F(HillStoreTest, AStoppedEvaluationWritesNothing) {
  queue(source("Sitter", "s", kSitter));
  evaluate();
  queue(source("Dwarf", "d", kDwarf));
  // Set before the call, so the evaluation is stopped from the outset. The submission keeps its
  // state, no warrior row appears and the standings stay as they were.
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(evaluateNext(*store_, rules_, 2, {}, &stop).has_value());
  EXPECT_EQ(store_->submission(2)->state, "waiting");
  EXPECT_FALSE(store_->warrior(2).has_value());
  EXPECT_EQ(residentNames(), std::vector<std::string>{"Sitter"});
}

// A stop asked for once a hill's battle of many has begun ends it between
// two rounds (as it ends a match: MeleeRunTest has the rounds): nothing is
// written and the submission waits again.
TEST(HillMeleeStopTest, AStopEndsARunningBattle) {
  TempDir dir;
  HillConfig config;
  config.title = "Many";
  config.hill = "94m";
  config.size = 5;
  config.rounds = 20;
  config.seed = 3;
  Result<std::unique_ptr<HillStore>> made = HillStore::create((dir.path() / "hill.sqlite").string(), config);
  ASSERT_TRUE(made.ok()) << made.failure().lines.front();
  // Refers to the store that `made` owns, so `made` must stay in scope until the end of the test.
  HillStore& store = *made.value();
  const PlaySettings rules = hillRules("94m").value();
  for (const auto& [name, code] : std::vector<std::pair<std::string, std::string>>{
           {"Quitter", kQuitter}, {"One", kSitter}, {"Two", kSitter}}) {
    // The name serves as author too. Three different authors mean three first submissions, none of
    // which needs a token.
    const std::string text = source(name, name, code);
    const SourceCheck check = checkSource(text, rules, 65536);
    ASSERT_TRUE(check.source.has_value());
    store.enqueue({check.source->warrior.author, check.source->warrior.name, text, std::nullopt, 10, {}});
  }
  // The first two become residents, so that the third submission starts a battle of three.
  ASSERT_TRUE(evaluateNext(store, rules, 2).has_value());
  ASSERT_TRUE(evaluateNext(store, rules, 2).has_value());

  std::atomic<bool> stop{false};
  // The callback gets the submission being evaluated and sets the flag from inside evaluateNext,
  // so the stop arrives during the call without a race on timing.
  const std::optional<EvaluationReport> report =
      evaluateNext(store, rules, 2, [&](const SubmissionRow&) { stop = true; }, &stop);
  EXPECT_FALSE(report.has_value());
  EXPECT_EQ(store.submission(3)->state, "waiting");
  EXPECT_FALSE(store.warrior(3).has_value());
  EXPECT_EQ(store.residents().size(), 2u);
}

TEST(HillConfigTest, AHillKeepsAndShowsItsArithmetic) {
  TempDir dir;
  const std::string path = (dir.path() / "hill.sqlite").string();
  HillConfig config;
  config.title = "Sums";
  config.hill = "94nop";
  config.hillArithmetic = true;
  config.seed = 5;
  // The store made here is a temporary and closes at the end of the statement, so the open below
  // reads what was written to the file.
  ASSERT_TRUE(HillStore::create(path, config).ok());
  Result<std::unique_ptr<HillStore>> opened = HillStore::open(path);
  ASSERT_TRUE(opened.ok()) << opened.failure().lines.front();
  // A reference into the opened store, which view.config points to as well; `opened` must outlive
  // both.
  const HillConfig& kept = opened.value()->config();
  EXPECT_TRUE(kept.hillArithmetic);
  PairRow pair;
  pair.first = 2;
  pair.second = 1;
  // Three rounds: one won by the first warrior, one by the second and a tie. The commands name the
  // first warrior's file first, here warrior-2.red.
  pair.outcomes = "12=";
  EXPECT_EQ(zuntourCommand(kept, pair),
            "Zuntour --hill 94nop --hill-arithmetic --seed 5 --rounds 3 warrior-2.red warrior-1.red");
  EXPECT_EQ(zunwatchCommand(kept, pair, 0),
            "Zunwatch --hill 94nop --hill-arithmetic --seed 5 --round 0 warrior-2.red warrior-1.red -o round-0.html");
  // A hill that reads as C does says so too, since a row of a public hill
  // reads as the hills did unless told otherwise.
  HillConfig cReading = kept;
  cReading.hillArithmetic = false;
  EXPECT_EQ(zuntourCommand(cReading, pair),
            "Zuntour --hill 94nop --c-arithmetic --seed 5 --rounds 3 warrior-2.red warrior-1.red");
  StandingsView view;
  view.config = &kept;
  EXPECT_NE(standingsPage(view).find("<p>Settings 94nop with the hills' arithmetic, 20 warriors"), std::string::npos);
}

// The latest changes: a row for each change, its entry first, its rank
// moves in one list, then who left; the list ends with whole changes.
TEST(HillPagesTest, LatestChangesGroupEachSubmissionsMoves) {
  const auto row = [](std::int64_t warrior, std::int64_t submission, const char* at, const char* event,
                      std::optional<std::int64_t> oldRank, std::optional<std::int64_t> newRank) {
    return HistoryRow{warrior, "W" + std::to_string(warrior), submission, at, event, oldRank, newRank};
  };
  // Newest first, as the store gives them.
  const std::vector<HistoryRow> rows{
      row(3, 0, "t4", "rank", 2, 1),          row(2, 0, "t4", "removed", 1, std::nullopt),
      row(4, 5, "t3", "rank", 2, 3),          row(1, 5, "t3", "rank", 1, 2),
      row(5, 5, "t3", "entered", std::nullopt, 1), row(3, 5, "t3", "pushed off", 3, 4),
      row(6, 4, "t2", "entered", std::nullopt, 4), row(6, 4, "t2", "pushed off", std::nullopt, 4),
      row(1, 1, "t1", "entered", std::nullopt, 1),
  };
  // The three latest changes hold 2, 4 and 2 rows, at t4, t3 and t2, which makes 8. The limit
  // counts changes and not rows, so no change is cut in half, and the entry at t1 is the fourth
  // and is left out.
  const std::vector<HistoryRow> latest = firstChanges(rows, 3);
  ASSERT_EQ(latest.size(), 8u);
  HillConfig config;
  StandingsView view;
  view.config = &config;
  view.recent = latest;
  const std::string page = standingsPage(view);
  // Cuts the page down to the history table, so that changes elsewhere on the page do not break
  // the comparison.
  const std::string table = page.substr(page.find("<table class=\"history\">"));
  // Submission 0 is shown as the operator. A warrior pushed off is given its old rank: W3 went
  // from 3 to 4 and is listed at rank 3. W6 entered and left in the same submission and never had
  // an old rank, so its two rows become one "pushed off at once".
  EXPECT_EQ(table.substr(0, table.find("</table>")),
            "<table class=\"history\">\n<tr><th>Date</th><th>Submission</th><th>What changed</th></tr>\n"
            "<tr><td>t4</td><td>the operator</td><td><a href=\"/warriors/2\">W2</a> removed by the operator at rank "
            "1; ranks <a href=\"/warriors/3\">W3</a> 2 \u2192 1</td></tr>\n"
            "<tr><td>t3</td><td><a href=\"/submissions/5\">5</a></td><td><a href=\"/warriors/5\">W5</a> entered at "
            "rank 1; ranks <a href=\"/warriors/1\">W1</a> 1 \u2192 2, <a href=\"/warriors/4\">W4</a> 2 \u2192 3; "
            "<a href=\"/warriors/3\">W3</a> pushed off at rank 3</td></tr>\n"
            "<tr><td>t2</td><td><a href=\"/submissions/4\">4</a></td><td><a href=\"/warriors/6\">W6</a> pushed off "
            "at once</td></tr>\n");
}

// A hill made before the choice of arithmetic was kept (format 1, without
// the column, the warnings, the scores and the checkpoints) opens as a hill
// that reads sums as C does; a format from a later version is refused.
TEST(HillConfigTest, AnEarlierHillIsUpgradedAndALaterOneRefused) {
  TempDir dir;
  const std::string path = (dir.path() / "hill.sqlite").string();
  HillConfig config;
  config.title = "Old";
  config.hill = "94nop";
  config.seed = 9;
  ASSERT_TRUE(HillStore::create(path, config).ok());
  {
    // Turns a new database back into one of format 1. The block closes this connection before the
    // store opens the file.
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    db.exec("ALTER TABLE hill DROP COLUMN hill_arithmetic");
    db.exec("ALTER TABLE submissions DROP COLUMN warnings");
    db.exec("DROP TABLE scores");
    db.exec("DROP TABLE checkpoints");
    db.exec("UPDATE hill SET format = 1");
  }
  // The first pass upgrades the file, and the second opens the upgraded one, which must give the
  // same config and not be changed a second time.
  for (int pass = 0; pass < 2; ++pass) {
    Result<std::unique_ptr<HillStore>> opened = HillStore::open(path);
    ASSERT_TRUE(opened.ok()) << opened.failure().lines.front();
    EXPECT_FALSE(opened.value()->config().hillArithmetic);
    EXPECT_EQ(opened.value()->config().title, "Old");
  }
  {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    // The upgrade went from format 1 straight to 3 and was written to the file. Format 4 is one
    // more than open accepts.
    EXPECT_EQ(db.execAndGet("SELECT format FROM hill").getInt(), 3);
    db.exec("UPDATE hill SET format = 4");
  }
  Result<std::unique_ptr<HillStore>> later = HillStore::open(path);
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.failure().lines.front(), path + ": error: is a hill database of another format (4)");
}

// A hill made while the row 88 held Zunak's values (before format 3) keeps
// playing them, under the row's new name; a hill of format 3 plays the
// public '88 hill that the row now is.
TEST(HillConfigTest, AnEarlierHillOfTheRow88KeepsZunaksValues) {
  // Only the format number differs between the two runs, so it alone decides the name: 2 gives
  // "zunak" and 3 keeps "88". Each run has a directory of its own, since create needs a fresh
  // path.
  for (const int format : {2, 3}) {
    SCOPED_TRACE(format);
    TempDir dir;
    const std::string path = (dir.path() / "hill.sqlite").string();
    HillConfig config;
    config.title = "Old";
    config.hill = "88";
    config.seed = 9;
    ASSERT_TRUE(HillStore::create(path, config).ok());
    {
      SQLite::Database db(path, SQLite::OPEN_READWRITE);
      db.exec("UPDATE hill SET format = " + std::to_string(format));
    }
    Result<std::unique_ptr<HillStore>> opened = HillStore::open(path);
    ASSERT_TRUE(opened.ok()) << opened.failure().lines.front();
    EXPECT_EQ(opened.value()->config().hill, format < 3 ? "zunak" : "88");
  }
}

TEST(SourceCheckTest, RefusesWhatTheHillCannotTake) {
  const PlaySettings rules = hillRules("nano").value();
  struct Case {
    std::string text;
    SourceFault fault;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {std::string(101, ';'), SourceFault::TooLarge, {"the source is 101 bytes, more than the hill's limit of 100"}},
      {" \n\t\n", SourceFault::Invalid, {"the source is empty"}},
      {";name a\n;author b\nJMP 0" + std::string(1, '\0'), SourceFault::Invalid, {"the source holds a NUL byte: it is not a RedCode source"}},
      {"JMP 0\n", SourceFault::Invalid, {"the source needs a ;name line", "the source needs a ;author line"}},
      {";name a\n;author b\nJMP 0, <\n", SourceFault::Assembly,
       {"submission.red:3:9: error: expected an expression, found the end of the line"}},
      {";name a\n;author b\nJMP 0\nJMP 0\nJMP 0\nJMP 0\nJMP 0\nJMP 0\n", SourceFault::Assembly,
       {"submission.red: error: 6 instructions, more than the 5 of MAXLENGTH"}},
  };
  for (const Case& c : cases) {
    const SourceCheck check = checkSource(c.text, rules, 100);
    EXPECT_FALSE(check.source.has_value()) << c.text;
    EXPECT_EQ(check.refusal.fault, c.fault) << c.text;
    // The lines are compared whole, because submitters are shown this wording.
    EXPECT_EQ(check.refusal.lines, c.lines) << c.text;
  }
}

}  // namespace
