// Zunhill end to end: the built tool makes a hill, serves it on a free
// loopback port, and is driven over HTTP and through `Zunhill submit`; the
// results are checked against Zuntour and Zunwatch run on the same sources.

#include <gtest/gtest.h>
#include <httplib.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hill_settings.h"
#include "hill_sources.h"
#include "server_process.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Json = nlohmann::json;

using namespace hill_sources;

// Each test gets its own temporary directory and so its own hill.sqlite. A test calls init first,
// then starts a ServerProcess on db(), and talks to it through the static helpers, which hold no
// state of their own.
class ZunhillTest : public ::testing::Test {
 protected:
  fs::path db() const { return dir_ / "hill.sqlite"; }

  // Passing extra replaces the whole default list, so a caller has to give the hill, size, rounds
  // and seed itself. An ASSERT in a helper returns from the helper alone: after a failed init the
  // test body still runs on.
  void init(const std::vector<std::string>& extra = {"--hill", "94nop", "--size", "3", "--rounds", "6", "--seed",
                                                     "2024"}) {
    std::vector<std::string> arguments{"init", "--db", db().string(), "--title", "Test hill"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ProcessResult run = runProcess(ZUNHILL_PATH, arguments, dir_.path());
    ASSERT_EQ(run.status, 0) << run.err;
  }

  // POST /api/submit with the source as the body.
  static httplib::Result post(httplib::Client& client, const std::string& source,
                              const std::optional<std::string>& token = std::nullopt) {
    // Without a token no Authorization header is sent at all, which is how an author's first
    // submission looks.
    httplib::Headers headers;
    if (token) {
      headers.emplace("Authorization", "Bearer " + *token);
    }
    return client.Post("/api/submit", headers, source, "text/plain");
  }

  // The false turns off the parser's exceptions, so a body that is not JSON gives a discarded
  // value. A request with no answer records a failure and gives a null value.
  static Json json(const httplib::Result& result) {
    EXPECT_TRUE(result);
    return result ? Json::parse(result->body, nullptr, false) : Json();
  }

  // Submits and waits for the evaluation; the submission's final JSON.
  static Json submitAndWait(httplib::Client& client, const std::string& source,
                            const std::optional<std::string>& token = std::nullopt) {
    const httplib::Result posted = post(client, source, token);
    EXPECT_TRUE(posted && posted->status == 202) << (posted ? posted->body : "no answer");
    Json state = json(posted);
    // A refusal carries no submission number, so value falls back to 0 and the wait asks for
    // submission 0. The failed 202 check above has recorded the refusal's body by then.
    return waitFor(client, state.value("submission", 0));
  }

  // Polls every 50 ms until the state is something other than "waiting". An answer without a state
  // counts as "" and ends the loop at once; after 120 seconds the last answer is returned still
  // waiting, so it is the caller's check that fails.
  static Json waitFor(httplib::Client& client, std::int64_t id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      Json state = json(client.Get("/api/submissions/" + std::to_string(id)));
      if (state.value("state", "") != "waiting" || std::chrono::steady_clock::now() > deadline) {
        return state;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Also the working directory of the commands that are run, which is why tests can name files in
  // it without a path.
  TempDir dir_;
};

TEST_F(ZunhillTest, InitAndServeRefuseBadInput) {
  init();
  fs::create_directory(dir_ / "directory");
  writeFile(dir_ / "empty.sqlite", "");
  const char noise[] = "\x01\x02garbage that is no database at all\xff";
  writeFile(dir_ / "noise.sqlite", std::string(noise, sizeof noise - 1));
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::vector<Case> cases{
      {{"init", "--db", "hill.sqlite", "--hill", "94nop", "--size", "3", "--rounds", "6", "--title", "Again"},
       "hill.sqlite: error: already exists; a new hill needs a new file\n"},
      {{"init", "--db", "new.sqlite", "--hill", "95", "--size", "3", "--rounds", "6", "--title", "T"},
       "Zunhill: error: --hill: '95' is not one of " + hillNames() + "\n"},
      {{"init", "--db", "new.sqlite", "--hill", "94nop", "--size", "0", "--rounds", "6", "--title", "T"},
       "Zunhill: error: --size: 0 is not from 1 to 1000\n"},
      {{"init", "--db", "new.sqlite", "--hill", "94nop", "--size", "99999999999999999999", "--rounds", "6", "--title",
        "T"},
       "Zunhill: error: --size: 99999999999999999999 is not from 1 to 1000\n"},
      {{"serve", "--db", "hill.sqlite", "--threads", "-99999999999999999999"},
       "Zunhill: error: --threads: -99999999999999999999 is not from 1 to 4096\n"},
      {{"remove", "--db", "hill.sqlite", "--warrior", "99999999999999999999"},
       "Zunhill: error: --warrior: 99999999999999999999 is not from 1 to 9223372036854775807\n"},
      {{"init", "--db", "new.sqlite", "--hill", "94nop", "--size", "3", "--rounds", "6", "--title", "T", "--seed", "-1"},
       "Zunhill: error: --seed: '-1' is not a number from 0 to 18446744073709551615\n"},
      {{"init", "--db", "new.sqlite", "--hill", "94nop", "--size", "3", "--rounds", "6", "--title", "Red\x1b[31m"},
       "Zunhill: error: --title: the title holds U+001B, a control, format or unassigned character\n"},
      {{"init", "--db", "new.sqlite", "--hill", "94nop", "--size", "3", "--rounds", "6", "--title", "Bell\a"},
       "Zunhill: error: --title: the title holds U+0007, a control, format or unassigned character\n"},
      {{"init", "--db", "no/such/dir/h.sqlite", "--hill", "94nop", "--size", "3", "--rounds", "6", "--title", "T"},
       "no/such/dir/h.sqlite: error: cannot create the hill database: unable to open database file\n"},
      {{"serve", "--db", "directory"}, "directory: error: is not a hill database file\n"},
      {{"serve", "--db", "missing.sqlite"}, "missing.sqlite: error: no such hill database (make one with Zunhill init)\n"},
      {{"serve", "--db", "noise.sqlite"},
       "noise.sqlite: error: cannot open the hill database: file is not a database\n"},
      {{"serve", "--db", "empty.sqlite"}, "empty.sqlite: error: is not a hill database (it has no hill table)\n"},
      {{"serve", "--db", "hill.sqlite", "--listen", "127.0.0.1:99999"},
       "Zunhill: error: --listen: '127.0.0.1:99999' is not HOST:PORT with a port from 0 to 65535\n"},
      {{"submit", "--url", "ftp://x", "hill.sqlite"}, "Zunhill: error: --url: 'ftp://x' is not an http:// address\n"},
      {{"submit", "--url", "http://127.0.0.1:1", "directory"}, "directory: error: is a directory, not a source file\n"},
      {{}, "Zunhill: error: give a command: init, serve, submit, token, remove, import or backup\nRun with --help for more information.\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = runProcess(ZUNHILL_PATH, c.arguments, dir_.path());
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "new.sqlite"));
  EXPECT_EQ(fs::file_size(dir_ / "empty.sqlite"), 0u);
  // A seed changed by hand in the database is named as what it is.
  {
    SQLite::Database database(db().string(), SQLite::OPEN_READWRITE);
    database.exec("UPDATE hill SET seed = '12x'");
  }
  const ProcessResult seed = runProcess(ZUNHILL_PATH, {"serve", "--db", "hill.sqlite"}, dir_.path());
  EXPECT_EQ(seed.status, 1);
  EXPECT_EQ(seed.err,
            "hill.sqlite: error: the hill's seed '12x' is not a number from 0 to 18446744073709551615 (the database "
            "was changed by hand?)\n");
}

// The pair's match and a round's replay, played again by Zuntour and
// Zunwatch with the commands that the pair's page shows.
void expectReproduced(httplib::Client& client, const fs::path& dir, std::int64_t pairId) {
  const Json pair = Json::parse(client.Get("/api/pairs/" + std::to_string(pairId))->body);
  for (const char* which : {"first", "second"}) {
    const std::int64_t id = pair[which]["id"];
    writeFile(dir / ("warrior-" + std::to_string(id) + ".red"),
              client.Get("/warriors/" + std::to_string(id) + "/source")->body);
  }
  std::istringstream words(pair["zuntour"].get<std::string>());
  std::vector<std::string> arguments;
  std::string program;
  words >> program;
  EXPECT_EQ(program, "Zuntour");
  for (std::string word; words >> word;) {
    arguments.push_back(word);
  }
  arguments.insert(arguments.end(), {"--json", "tour.json", "--quiet"});
  const ProcessResult tour = runProcess(ZUNTOUR_PATH, arguments, dir);
  ASSERT_EQ(tour.status, 0) << tour.err;
  const Json played = Json::parse(readFile(dir / "tour.json"))["pairs"][0];
  EXPECT_EQ(played["wins_a"], pair["first_wins"]);
  EXPECT_EQ(played["wins_b"], pair["second_wins"]);
  EXPECT_EQ(played["ties"], pair["ties"]);
  EXPECT_EQ(played["s"], pair["s"]);

  // Round 1's replay: the link opens Zunwatch's page for that round, the
  // same page the second time (kept), and the same bytes Zunwatch writes.
  std::string command = pair["zunwatch"];
  command = std::regex_replace(command, std::regex("--round 0 "), "--round 1 ");
  command = std::regex_replace(command, std::regex("round-0.html"), "round-1.html");
  std::istringstream watchWords(command);
  watchWords >> program;
  EXPECT_EQ(program, "Zunwatch");
  arguments.clear();
  for (std::string word; watchWords >> word;) {
    arguments.push_back(word);
  }
  const ProcessResult watch = runProcess(ZUNWATCH_PATH, arguments, dir);
  ASSERT_EQ(watch.status, 0) << watch.err;
  const std::string link = "/pairs/" + std::to_string(pairId) + "/rounds/1";
  const std::string pairPage = client.Get("/pairs/" + std::to_string(pairId))->body;
  EXPECT_NE(pairPage.find("href=\"" + link + "\""), std::string::npos);
  const httplib::Result replay = client.Get(link);
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->status, 200);
  EXPECT_EQ(zunwatchPart(replay->body), readFile(dir / "round-1.html"));
  EXPECT_EQ(client.Get(link)->body, replay->body);
  EXPECT_EQ(client.Get("/pairs/" + std::to_string(pairId) + "/rounds/6")->status, 404);
}

// Four warriors go to a hill of three places, so the last evaluation has to push one off. The
// table, the loser's page, the front page and two replays are then checked against each other.
TEST_F(ZunhillTest, SubmissionsThroughTheApiChangeTheTableAndReplay) {
  init();
  ServerProcess server(db());
  httplib::Client client(server.url());
  const Json empty = json(client.Get("/api/standings"));
  EXPECT_EQ(empty["standings"], Json::array());
  EXPECT_EQ(empty["seed"], 2024);

  const httplib::Result first = post(client, warrior("Dwarf", "Ann", kDwarf));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 202);
  const Json queued = json(first);
  // Ann's first submission is answered with a token, which her Imp has to bring along below. Bob
  // and Cy each submit once and need none.
  const std::string token = queued["token"];
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(waitFor(client, queued["submission"])["rank"], 1);

  Json sitter = submitAndWait(client, warrior("Sitter", "Bob", kSitter));
  Json imp = submitAndWait(client, warrior("Imp", "Ann", kImp), token);
  EXPECT_EQ(imp["state"], "evaluated");
  Json quitter = submitAndWait(client, warrior("Quitter", "Cy", kQuitter));
  EXPECT_EQ(quitter["state"], "evaluated");
  EXPECT_EQ(quitter["rank"], nullptr);  // it loses every round and is pushed off at once

  const Json table = json(client.Get("/api/standings"));
  std::set<std::string> names;
  std::uint64_t sum = 0;
  for (const Json& row : table["standings"]) {
    names.insert(row["name"].get<std::string>());
    // A win is worth 3 points and a tie 1, so 2 wins and 5 ties would make 11.
    EXPECT_EQ(row["score"], 3 * row["wins"].get<int>() + row["ties"].get<int>());
    sum += row["wins"].get<std::uint64_t>();
  }
  // Compared as a set: the order of the three residents is not tested here.
  EXPECT_EQ(names, (std::set<std::string>{"Dwarf", "Sitter", "Imp"}));
  EXPECT_EQ(table["evaluated"], 4);
  EXPECT_EQ(table["waiting"], Json::array());
  std::uint64_t losses = 0;
  for (const Json& row : table["standings"]) {
    losses += row["losses"].get<std::uint64_t>();
  }
  // Within the table one warrior's win is another's loss, so the sums agree only if matches with
  // warriors that have left are taken out. The quitter loses all 6 rounds to each of 3 residents;
  // if these still counted, wins would exceed losses by 18.
  EXPECT_EQ(sum, losses);

  // The quitter's page: it left, with its results and history.
  const Json gone = json(client.Get("/api/warriors/" + std::to_string(quitter["warrior"].get<int>())));
  EXPECT_EQ(gone["resident"], false);
  // One result for each of the three residents it met. They stay readable on its own page although
  // the table no longer counts them.
  EXPECT_EQ(gone["results"].size(), 3u);
  EXPECT_EQ(gone["history"][0]["event"], "entered");
  EXPECT_EQ(gone["history"][1]["event"], "pushed off");
  // It is ranked with the three residents before it goes, so last place is 4, one more than the
  // hill's size.
  EXPECT_EQ(gone["history"][1]["new_rank"], 4);
  EXPECT_EQ(gone["source"], warrior("Quitter", "Cy", kQuitter));

  const std::string page = client.Get("/")->body;
  for (const char* shown : {"Dwarf", "Sitter", "Imp", "Test hill", "No submission is waiting."}) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
  // The second warrior's evaluation makes one pair and the third's makes two more, so pairs 1 and
  // 3 come from different evaluations.
  expectReproduced(client, dir_.path(), 1);
  expectReproduced(client, dir_.path(), 3);
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ZunhillTest, RefusalsHaveTheirOwnStatusAndStoreNothing) {
  init();
  ServerProcess server(db(), {"--max-source", "300", "--per-minute", "7"});
  httplib::Client client(server.url());
  const Json ann = json(post(client, warrior("Dwarf", "Ann", kDwarf)));
  const std::string token = ann["token"];
  struct Case {
    std::string source;
    std::optional<std::string> token;
    int status;
    Json body;
  };
  const std::vector<Case> cases{
      {warrior("Imp", "Ann", kImp), std::nullopt, 403,
       {{"error", "the author 'Ann' has submitted before: give that author's token"}, {"lines", Json::array()}}},
      {warrior("Imp", "Ann", kImp), std::string(64, 'a'), 403,
       {{"error", "the token given is not the token of the author 'Ann'"}, {"lines", Json::array()}}},
      {warrior("Big", "Bob", kImp + std::string(300, ';')), std::nullopt, 413,
       {{"error", "the source is 347 bytes, more than the hill's limit of 300"}, {"lines", Json::array()}}},
      {warrior("Bad", "Bob", "MOV.I $0, \nJMP.A foo\n"), std::nullopt, 400,
       {{"error", "the source does not assemble"},
        {"lines",
         {"submission.red:4:11: error: missing operand after ','",
          "submission.red:5:7: error: undefined label 'foo'"}}}},
      {";name Nameless\n" + kImp, std::nullopt, 400,
       {{"error", "the source is not taken"}, {"lines", {"the source needs a ;author line"}}}},
      {"", std::nullopt, 400, {{"error", "the source is not taken"}, {"lines", {"the source is empty"}}}},
  };
  for (const Case& c : cases) {
    const httplib::Result result = post(client, c.source, c.token);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << c.source;
    EXPECT_EQ(json(result), c.body) << c.source;
  }
  // A body larger than any form of the largest source is cut off unread.
  EXPECT_EQ(post(client, std::string(2 << 20, 'x'))->status, 413);
  // Seven submissions a minute from this address, refused or not (the
  // body cut off unread is not one).
  const httplib::Result limited = post(client, warrior("Imp", "Ann", kImp), token);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);
  const std::regex wait("more than 7 submissions in a minute from this address; try again in ([0-9]+) seconds?");
  std::smatch seconds;
  const std::string error = json(limited)["error"];
  ASSERT_TRUE(std::regex_match(error, seconds, wait)) << error;
  EXPECT_EQ(limited->get_header_value("Retry-After"), seconds[1].str());
  // Pages refuse as pages.
  const httplib::Result missing = client.Get("/warriors/999");
  EXPECT_EQ(missing->status, 404);
  EXPECT_NE(missing->body.find("<h1>No such warrior.</h1>"), std::string::npos);
  EXPECT_EQ(client.Get("/api/pairs/99999999999999999999")->status, 404);

  server.stop();
  SQLite::Database database(db().string());
  EXPECT_EQ(database.execAndGet("SELECT count(*) FROM submissions").getInt(), 1);
  EXPECT_EQ(database.execAndGet("SELECT count(*) FROM authors").getInt(), 1);
}

// Markup is put in each place a submitter controls: the name, the author and a comment in the
// source. The comment begins with </pre>, so it would break out of a preformatted block if it were
// copied as it is.
TEST_F(ZunhillTest, NamesAndSourcesAreShownEscaped) {
  init();
  ServerProcess server(db());
  httplib::Client client(server.url());
  const std::string name = "<script>alert(1)</script>";
  const std::string author = "\"Eve\" & <b>";
  const std::string source = warrior(name, author, "; </pre><script>x()</script>\n" + kDwarf);
  EXPECT_EQ(submitAndWait(client, source)["rank"], 1);
  // A second warrior is needed for pair 1 to exist. It also puts the first one's name on the page
  // of warrior 2, as its opponent, so the escaped name can be expected on all five pages.
  submitAndWait(client, warrior("Imp", "Bob", kImp));
  std::vector<std::string> pages{client.Get("/")->body, client.Get("/warriors/1")->body,
                                 client.Get("/warriors/2")->body, client.Get("/pairs/1")->body,
                                 client.Get("/submissions/1")->body};
  for (const std::string& page : pages) {
    // Looks for any script or b element, not just the submitted ones, so these pages cannot use
    // such an element of their own without failing here.
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << page;
  }
  // pages[1] is the page of warrior 1, where the author and the source are looked for in their
  // escaped form.
  EXPECT_NE(pages[1].find("&quot;Eve&quot; &amp; &lt;b&gt;"), std::string::npos);
  EXPECT_NE(pages[1].find("; &lt;/pre&gt;&lt;script&gt;x()&lt;/script&gt;"), std::string::npos);
  // The JSON holds the names as they are.
  EXPECT_EQ(json(client.Get("/api/warriors/1"))["name"], name);
  // The replay page keeps its data out of the markup as well.
  const std::string replay = client.Get("/pairs/1/rounds/0")->body;
  // Here the search is for the whole raw name and not for any "<script", as it was for the pages
  // above.
  EXPECT_EQ(replay.find(name), std::string::npos);
}

TEST_F(ZunhillTest, TheSubmitCommandPrintsTheTokenOnceAndTheOutcome) {
  init();
  ServerProcess server(db());
  // All three files name Ann as author, so after the first one is taken the others need her token.
  writeFile(dir_ / "dwarf.red", warrior("Dwarf", "Ann", kDwarf));
  writeFile(dir_ / "imp.red", warrior("Imp", "Ann", kImp));
  writeFile(dir_ / "bad.red", warrior("Bad", "Ann", "JMP.A foo\n"));
  const ProcessResult first = runProcess(ZUNHILL_PATH, {"submit", "--url", server.url(), "dwarf.red"}, dir_.path());
  EXPECT_EQ(first.status, 0) << first.err;
  std::smatch match;
  // The whole output must match, line for line: the token, the place in the queue, then the rank,
  // which is known only after the evaluation. The parentheses of the message are escaped; the
  // plain pair around the 64 digits captures the token for the later calls.
  const std::regex expected(
      "Zunhill: your token, shown only this once \\(give it with --token from now on\\): ([0-9a-f]{64})\n"
      "Zunhill: submission 1 is waiting, number 1 in the queue\n"
      "Zunhill: Dwarf is at rank 1; see " +
      server.url() + "/warriors/1\n");
  ASSERT_TRUE(std::regex_match(first.out, match, expected)) << first.out;
  const std::string token = match[1];

  const ProcessResult refused = runProcess(ZUNHILL_PATH, {"submit", "--url", server.url(), "imp.red"}, dir_.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Zunhill: error: the hill answered 403: the author 'Ann' has submitted before: give that author's token\n");

  const ProcessResult bad =
      runProcess(ZUNHILL_PATH, {"submit", "--url", server.url(), "bad.red", "--token", token}, dir_.path());
  EXPECT_EQ(bad.status, 1);
  // The API calls the source submission.red in its error lines, while the command must show the
  // name of the user's own file.
  EXPECT_EQ(bad.err,
            "Zunhill: error: the hill answered 400: the source does not assemble\n"
            "bad.red:4:7: error: undefined label 'foo'\n");
  // A --url that is not the hill's names the address that answered 404.
  const ProcessResult lost =
      runProcess(ZUNHILL_PATH, {"submit", "--url", server.url() + "/hill", "imp.red", "--token", token}, dir_.path());
  EXPECT_EQ(lost.status, 1);
  // The path in --url is kept and api/submit is put after it, so the full address in the message
  // shows what was really asked for.
  EXPECT_EQ(lost.err, "Zunhill: error: the hill answered 404 for " + server.url() +
                          "/hill/api/submit (is --url the hill's address?)\n");

  // A slash at the end of --url must not be doubled in the printed link. The submission is number
  // 2 because the refusals before it took no number, and either rank is accepted.
  const ProcessResult second =
      runProcess(ZUNHILL_PATH, {"submit", "--url", server.url() + "/", "imp.red", "--token", token}, dir_.path());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(std::regex_match(second.out, std::regex("Zunhill: submission 2 is waiting, number 1 in the queue\n"
                                                      "Zunhill: Imp is at rank [12]; see " +
                                                      server.url() + "/warriors/2\n")))
      << second.out;

  // The same address is used once more after the server has gone, which tests the message for a
  // refused connection.
  server.stop();
  const ProcessResult gone = runProcess(ZUNHILL_PATH, {"submit", "--url", server.url(), "imp.red"}, dir_.path());
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "Zunhill: error: cannot connect to " + server.url() + "\n");
}

}  // namespace

namespace {

// The hill's database without dates, table by table, in a fixed order.
std::string databaseDump(const fs::path& path) {
  SQLite::Database database(path.string());
  // Columns are named one by one to leave out what differs between two equal runs: of the time a
  // warrior left, only whether it is null is kept, and of an author only the name. A new column
  // goes untested until it is added here. Submissions have to stay first, since the crash test
  // cuts the dump after them.
  const std::vector<std::string> queries{
      "SELECT s.id, a.name, s.name, s.source, s.state, s.message FROM submissions s JOIN authors a ON a.id = s.author "
      "ORDER BY s.id",
      "SELECT id, submission, author, name, source, hash, entered_after, resident, left IS NULL FROM warriors ORDER BY id",
      "SELECT id, first, second, s, first_wins, second_wins, ties, outcomes FROM pairs ORDER BY id",
      "SELECT rank, warrior, score, wins, losses, ties FROM standings ORDER BY rank",
      "SELECT id, warrior, submission, event, old_rank, new_rank FROM history ORDER BY id",
      "SELECT evaluated FROM hill",
  };
  std::string dump;
  for (const std::string& sql : queries) {
    SQLite::Statement query(database, sql);
    while (query.executeStep()) {
      for (int column = 0; column < query.getColumnCount(); ++column) {
        // A null is written as NULL and so differs from an empty string, which leaves nothing
        // before the bar.
        dump += (query.getColumn(column).isNull() ? "NULL" : query.getColumn(column).getString()) + "|";
      }
      dump += "\n";
    }
    // The line is written for an empty table too, so the sections of two dumps stay in step.
    dump += "--\n";
  }
  return dump;
}

}  // namespace

// Killed in the middle of an evaluation, the server starts again with the
// hill as it was before that submission, evaluates it again, and ends with
// the database that a run without the crash makes.
TEST_F(ZunhillTest, AServerKilledDuringAnEvaluationLosesNothing) {
  // Sitters and imps tie every round only after every cycle: an evaluation
  // takes long enough to be caught in the middle.
  const std::vector<std::string> sources{warrior("Sitter", "Ann", kSitter), warrior("Imp", "Bob", kImp),
                                         warrior("Sitter 2", "Cy", "JMP.A $0, $1\n"),
                                         warrior("Dwarf", "Dan", kDwarf)};
  // Both runs use the same list: with another seed or number of rounds the databases could not be
  // compared.
  const std::vector<std::string> settings{"--hill", "94nop", "--size", "3", "--rounds", "80", "--seed", "11"};
  init(settings);
  {
    ServerProcess server(db());
    httplib::Client client(server.url());
    submitAndWait(client, sources[0]);
    submitAndWait(client, sources[1]);
    // Taken once both evaluations are over, as the state that has to survive the kill.
    const std::string before = databaseDump(db());
    // These two are posted without waiting, as submissions 3 and 4, so that one is being evaluated
    // and the other still queued at the kill.
    ASSERT_EQ(post(client, sources[2])->status, 202);
    ASSERT_EQ(post(client, sources[3])->status, 202);
    // The server's own line tells when the evaluation has begun. Killing without this wait could
    // hit it before it started, and the test would show nothing.
    ASSERT_TRUE(server.waitForLine(std::regex("^Zunhill: evaluating submission 3: ")));
    server.kill();
    // Only the two submissions were added, both still waiting.
    SQLite::Database database(db().string());
    EXPECT_EQ(database.execAndGet("SELECT group_concat(state) FROM submissions WHERE id > 2").getString(),
              "waiting,waiting");
    EXPECT_EQ(database.execAndGet("SELECT count(*) FROM warriors").getInt(), 2);
    std::string now = databaseDump(db());
    // The first section, the submissions, has gained two rows, so both dumps are compared from the
    // end of that section on: warriors, pairs, standings, history and the count of evaluations
    // must be untouched.
    EXPECT_EQ(now.substr(now.find("\n--\n")), before.substr(before.find("\n--\n")));
  }
  {
    // Nothing is submitted again: the new server has to find the waiting submissions in the
    // database. Number 4 is the last of them, so its end is waited for.
    ServerProcess server(db());
    httplib::Client client(server.url());
    EXPECT_EQ(waitFor(client, 4)["state"], "evaluated");
    EXPECT_EQ(server.stop(), 0);
  }
  // The run to compare with has its own directory and the same title and settings. Its sources go
  // in one at a time, each waited for, in the order of the first run, and the block ends before
  // the dump is read.
  TempDir reference;
  const fs::path referenceDb = reference / "hill.sqlite";
  std::vector<std::string> arguments{"init", "--db", referenceDb.string(), "--title", "Test hill"};
  arguments.insert(arguments.end(), settings.begin(), settings.end());
  ASSERT_EQ(runProcess(ZUNHILL_PATH, arguments, reference.path()).status, 0);
  {
    ServerProcess server(referenceDb);
    httplib::Client client(server.url());
    for (const std::string& source : sources) {
      submitAndWait(client, source);
    }
  }
  EXPECT_EQ(databaseDump(db()), databaseDump(referenceDb));
}

// 200 submissions from 8 clients at once: each is answered, queued and
// evaluated once, and the table agrees with the pairs it is made of.
TEST_F(ZunhillTest, TwoHundredSubmissionsFromEightClients) {
  init({"--hill", "nano", "--size", "10", "--rounds", "2", "--seed", "5"});
  // All 200 come from one address and may arrive within a minute, faster than they are evaluated,
  // so both limits are set well above that number.
  ServerProcess server(db(), {"--per-minute", "1000", "--queue-length", "1000"});
  constexpr int kClients = 8;
  constexpr int kEach = 25;
  // Both vectors get their full size before a thread starts, and each thread writes to its own
  // element alone, so no lock is needed.
  std::vector<std::vector<std::int64_t>> ids(kClients);
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // c is copied because the loop changes it while the threads run. The rest is used by reference
    // and outlives them, as they are joined below.
    clients.emplace_back([&, c] {
      httplib::Client client(server.url());
      client.set_read_timeout(60, 0);
      std::optional<std::string> token;
      for (int i = 0; i < kEach; ++i) {
        // Steps run from 1 to 79 and then repeat: client 3's submission 4 gives 79 % 79 = 0 and so
        // step 1, like client 0's first. Repeated code is told apart by its name and author.
        const int step = 1 + (c * kEach + i) % 79;
        std::ostringstream name, author, code;
        name << 'W' << c << '-' << i;
        author << "Client " << c;
        code << "ADD.AB #" << step << ", $3\nMOV.I $2, @2\nJMP.A $-2, $0\nDAT.F #0, #0\n";
        const std::string source = warrior(name.str(), author.str(), code.str());
        const httplib::Result result = post(client, source, token);
        // Failures are gathered as text and checked after the join, so one refusal does not end
        // the client's run.
        if (!result || result->status != 202) {
          failures[c] += "submission " + std::to_string(i) + ": " + (result ? result->body : "no answer") + "\n";
          continue;
        }
        const Json queued = Json::parse(result->body);
        // A client waits for each answer before its next post, so the token from its first
        // submission is in hand when the second one needs it.
        if (queued.contains("token")) {
          token = queued["token"];
        }
        ids[c].push_back(queued["submission"]);
      }
    });
  }
  for (std::thread& client : clients) {
    client.join();
  }
  std::set<std::int64_t> all;
  for (int c = 0; c < kClients; ++c) {
    EXPECT_EQ(failures[c], "");
    all.insert(ids[c].begin(), ids[c].end());
  }
  // 8 clients with 25 submissions each; a number given out twice would make the set smaller.
  ASSERT_EQ(all.size(), 200u);
  httplib::Client client(server.url());
  Json table;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    table = json(client.Get("/api/standings"));
  } while (table["evaluated"] != 200 && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(table["evaluated"], 200);
  EXPECT_EQ(table["waiting"], Json::array());
  for (std::int64_t id : all) {
    EXPECT_EQ(json(client.Get("/api/submissions/" + std::to_string(id)))["state"], "evaluated") << id;
  }
  ASSERT_EQ(table["standings"].size(), 10u);
  std::set<std::int64_t> residents;
  // All residents are collected before a row is checked, because a row's opponents may stand below
  // it in the table.
  for (const Json& row : table["standings"]) {
    residents.insert(row["id"].get<std::int64_t>());
  }
  // The largest value lets the first row pass. After it scores may repeat but not rise, while
  // ranks count up from 1 without gaps.
  std::uint64_t previous = UINT64_MAX;
  int rank = 0;
  for (const Json& row : table["standings"]) {
    EXPECT_EQ(row["rank"], ++rank);
    EXPECT_LE(row["score"].get<std::uint64_t>(), previous);
    previous = row["score"];
    // Its row is the sum of its matches with the other residents.
    const Json page = json(client.Get("/api/warriors/" + std::to_string(row["id"].get<int>())));
    std::uint64_t wins = 0, losses = 0, ties = 0;
    for (const Json& result : page["results"]) {
      // The page also lists matches with warriors that have since been pushed off. The table does
      // not count those, so they are left out of the sums.
      if (residents.contains(result["opponent"])) {
        EXPECT_TRUE(result["opponent_resident"].get<bool>());
        wins += result["wins"].get<std::uint64_t>();
        losses += result["losses"].get<std::uint64_t>();
        ties += result["ties"].get<std::uint64_t>();
      }
    }
    EXPECT_EQ(row["wins"], wins);
    EXPECT_EQ(row["losses"], losses);
    EXPECT_EQ(row["ties"], ties);
    EXPECT_EQ(row["score"], 3 * wins + ties);
    // Nine other residents at 2 rounds each make 18 rounds; a missing or doubled pair would change
    // this.
    EXPECT_EQ(wins + losses + ties, 2u * 9u);
  }
  SQLite::Database database(db().string());
  EXPECT_EQ(database.execAndGet("SELECT count(*) FROM warriors WHERE resident = 1").getInt(), 10);
  EXPECT_EQ(database.execAndGet("SELECT count(*) FROM warriors").getInt(), 200);
  // Warriors that leave keep their rows, so 200 came in, 10 are resident and the other 190 each
  // have one such event.
  EXPECT_EQ(database.execAndGet("SELECT count(*) FROM history WHERE event = 'pushed off'").getInt(), 190);
}

namespace {

// A folder of four warriors, read in the order of their file names.
void writeWarriors(const fs::path& folder) {
  fs::create_directory(folder);
  writeFile(folder / "a-dwarf.red", warrior("Dwarf", "Ann", kDwarf));
  writeFile(folder / "b-imp.red", warrior("Imp", "Bob", kImp));
  writeFile(folder / "c-sitter.red", warrior("Sitter", "Cy", kSitter));
  writeFile(folder / "d-quitter.red", warrior("Quitter", "Di", kQuitter));
}

// The tool's run, asserted to succeed; its standard output.
std::string runOk(const fs::path& dir, const std::vector<std::string>& arguments) {
  const ProcessResult run = runProcess(ZUNHILL_PATH, arguments, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

}  // namespace

// An operator starts a hill from a folder (no rate limit, no tokens asked),
// copies it while it may be in use, and takes a warrior off it.
TEST_F(ZunhillTest, AnOperatorImportsRemovesAndBacksUp) {
  init();
  writeWarriors(dir_ / "warriors");
  // An entry named as a warrior that is none is named, and nothing is taken.
  fs::create_directory(dir_ / "warriors" / "e-folder.red");
  const ProcessResult refused = runProcess(ZUNHILL_PATH, {"import", "--db", "hill.sqlite", "warriors"}, dir_.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("e-folder.red: error: not a readable file"), std::string::npos) << refused.err;
  fs::remove(dir_ / "warriors" / "e-folder.red");
  writeFile(dir_ / "warriors" / "f-bad.red", warrior("Bad", "Eve", "JMP.A foo\n"));
  const ProcessResult bad = runProcess(ZUNHILL_PATH, {"import", "--db", "hill.sqlite", "warriors"}, dir_.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "warriors/f-bad.red:4:7: error: undefined label 'foo'\n"
            "Zunhill: error: nothing imported: mend or move the sources above\n");
  fs::remove(dir_ / "warriors" / "f-bad.red");
  {
    SQLite::Database database(db().string());
    EXPECT_EQ(database.execAndGet("SELECT count(*) FROM submissions").getInt(), 0);
  }
  EXPECT_EQ(runOk(dir_.path(), {"import", "--db", "hill.sqlite", "warriors", "--threads", "2"}),
            "Zunhill: submission 1, Dwarf by Ann, entered at rank 1 of 1\n"
            "Zunhill: submission 2, Imp by Bob, entered at rank 2 of 2\n"
            "Zunhill: submission 3, Sitter by Cy, entered at rank 3 of 3\n"
            "Zunhill: submission 4, Quitter by Di, was pushed off at once: it scored 0 (0.00 per 100 rounds), which "
            "ranked it 4\n"
            "Zunhill: imported 4 warriors from warriors; give their authors tokens with Zunhill token\n");

  EXPECT_EQ(runOk(dir_.path(), {"backup", "--db", "hill.sqlite", "--to", "copy.sqlite"}),
            "Zunhill: copied hill.sqlite to copy.sqlite\n");
  EXPECT_EQ(databaseDump(dir_ / "copy.sqlite"), databaseDump(db()));
  const ProcessResult itself = runProcess(ZUNHILL_PATH, {"backup", "--db", "hill.sqlite", "--to", "./hill.sqlite"},
                                          dir_.path());
  EXPECT_EQ(itself.status, 1);
  EXPECT_EQ(itself.err, "./hill.sqlite: error: is the hill's database itself; give another file\n");

  EXPECT_EQ(runOk(dir_.path(), {"remove", "--db", "hill.sqlite", "--warrior", "1"}),
            "Zunhill: removed warrior 1, Dwarf by Ann, from rank 1; 2 residents stay\n");
  const ProcessResult again = runProcess(ZUNHILL_PATH, {"remove", "--db", "hill.sqlite", "--warrior", "1"}, dir_.path());
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "Zunhill: error: --warrior: 1 is no resident of hill.sqlite\n");

  ServerProcess server(db());
  httplib::Client client(server.url());
  const Json table = json(client.Get("/api/standings"));
  ASSERT_EQ(table["standings"].size(), 2u);
  EXPECT_EQ(table["standings"][0]["name"], "Imp");
  EXPECT_EQ(table["standings"][1]["name"], "Sitter");
  const std::string history = client.Get("/history")->body;
  EXPECT_NE(history.find("<td>the operator</td><td><a href=\"/warriors/1\">Dwarf</a> removed by the operator at rank "
                         "1; ranks <a href=\"/warriors/2\">Imp</a> 2 \u2192 1, <a href=\"/warriors/3\">Sitter</a> 3 "
                         "\u2192 2</td>"),
            std::string::npos)
      << history;
  const Json dwarf = json(client.Get("/api/warriors/1"));
  EXPECT_EQ(dwarf["resident"], false);
  EXPECT_EQ(dwarf["history"].back()["event"], "removed");
  EXPECT_EQ(dwarf["history"].back()["submission"], nullptr);

  // The quitter, pushed off at once, has the score of its matches then and
  // the rank one below the hill's three.
  const Json quitter = json(client.Get("/api/warriors/4"));
  std::int64_t points = 0;
  std::int64_t rounds = 0;
  for (const Json& result : quitter["results"]) {
    EXPECT_EQ(result["program"], 1);
    points += 3 * result["wins"].get<std::int64_t>() + result["ties"].get<std::int64_t>();
    rounds += result["wins"].get<std::int64_t>() + result["losses"].get<std::int64_t>() +
              result["ties"].get<std::int64_t>();
  }
  EXPECT_EQ(quitter["results"].size(), 3u);
  EXPECT_EQ(quitter["score"], points);
  EXPECT_DOUBLE_EQ(quitter["score_per_100_rounds"].get<double>(),
                   std::round(10000.0 * static_cast<double>(points) / static_cast<double>(rounds)) / 100.0);
  EXPECT_EQ(quitter["would_be_rank"], 4);
  EXPECT_EQ(json(client.Get("/api/submissions/4"))["would_be_rank"], 4);
}

// Each command's help shows its own usage alone.
TEST_F(ZunhillTest, EachCommandsHelpIsItsOwn) {
  struct Case {
    std::string command;
    std::string usage;
  };
  const std::vector<Case> cases{
      {"remove", "Take a warrior off the hill\nUsage: Zunhill remove --db FILE --warrior ID\n\n"},
      {"import",
       "Submit every warrior of a folder and evaluate them, in order of name\n"
       "Usage: Zunhill import --db FILE DIR [--threads N]\n\n"},
      {"backup", "Copy the hill's database, also while it is served\nUsage: Zunhill backup --db FILE --to FILE\n\n"},
      {"submit",
       "Submit a warrior's source to a hill\nUsage: Zunhill submit --url URL FILE [--token TOKEN] [--wait SECONDS]\n\n"},
  };
  for (const Case& c : cases) {
    const std::string help = runOk(dir_.path(), {c.command, "--help"});
    EXPECT_EQ(help.substr(0, c.usage.size()), c.usage);
    EXPECT_EQ(help.find("Zunhill init"), std::string::npos) << help;
  }
  EXPECT_NE(runOk(dir_.path(), {"--help"}).find("Zunhill backup --db FILE --to FILE\n"), std::string::npos);
}

namespace {

// A small file system of its own, mounted for the test (which needs the
// right to mount), and unmounted after it.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directory(at_);
    const ProcessResult mount = runProcess("/bin/mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", at_.string()},
                                           at_.parent_path());
    mounted_ = mount.status == 0;
  }
  ~SmallDisk() {
    if (mounted_) {
      runProcess("/bin/umount", {at_.string()}, at_.parent_path());
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }

  // Fills the disk with one file, until a write fails.
  void fill() {
    std::FILE* file = std::fopen((at_ / "filler").c_str(), "wb");
    const std::string block(4096, 'x');
    while (file != nullptr && std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
           std::fflush(file) == 0) {
    }
    if (file != nullptr) {
      std::fclose(file);
    }
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace

// On a full disk, init fails and leaves nothing behind; once there is room
// again, the same command makes the hill.
TEST_F(ZunhillTest, InitOnAFullDiskLeavesNothingBehind) {
  SmallDisk disk(dir_ / "small", "256k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  disk.fill();
  const std::vector<std::string> arguments{"init",   "--db", "small/hill.sqlite", "--hill", "94nop", "--size",
                                           "3",      "--rounds", "6",             "--title", "Full", "--seed",
                                           "1"};
  const ProcessResult full = runProcess(ZUNHILL_PATH, arguments, dir_.path());
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "small/hill.sqlite: error: cannot create the hill database: database or disk is full\n");
  EXPECT_EQ(entries(dir_ / "small"), std::set<std::string>{"filler"});
  fs::remove(dir_ / "small" / "filler");
  EXPECT_EQ(runOk(dir_.path(), arguments),
            "Zunhill: made hill 'Full' in small/hill.sqlite: settings 94nop with the hills' arithmetic, 3 warriors, "
            "6 rounds a pair, seed 1\n");
  EXPECT_EQ(entries(dir_ / "small"), std::set<std::string>{"hill.sqlite"});
}

// A new hill reads sums as its row does unless told otherwise.
TEST_F(ZunhillTest, InitTakesTheRowsReadingOfSums) {
  struct Case {
    std::vector<std::string> extra;
    const char* settings;
  };
  const std::vector<Case> cases{
      {{"--hill", "94nop"}, "94nop with the hills' arithmetic"},
      {{"--hill", "94nop", "--c-arithmetic"}, "94nop"},
      {{"--hill", "zunak"}, "zunak"},
      {{"--hill", "zunak", "--hill-arithmetic"}, "zunak with the hills' arithmetic"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string db = "reading-" + std::to_string(n++) + ".sqlite";
    std::vector<std::string> arguments{"init", "--db", db, "--size", "3", "--rounds", "6", "--title", "R", "--seed", "1"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(runOk(dir_.path(), arguments), "Zunhill: made hill 'R' in " + db + ": settings " + c.settings +
                                                 ", 3 warriors, 6 rounds a pair, seed 1\n");
  }
  const ProcessResult both = runProcess(ZUNHILL_PATH,
                                        {"init", "--db", "both.sqlite", "--hill", "94nop", "--size", "3", "--rounds",
                                         "6", "--title", "R", "--hill-arithmetic", "--c-arithmetic"},
                                        dir_.path());
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, "Zunhill: error: --hill-arithmetic and --c-arithmetic: give one reading of sums\n");
  EXPECT_FALSE(fs::exists(dir_ / "both.sqlite"));
}

// A database damaged inside (one page overwritten) is refused at start, and
// so is a copy of it; the last good copy serves in its place.
TEST_F(ZunhillTest, ADamagedDatabaseIsRefusedAndTheLastGoodCopyServes) {
  init();
  writeWarriors(dir_ / "warriors");
  runOk(dir_.path(), {"import", "--db", "hill.sqlite", "warriors"});
  runOk(dir_.path(), {"backup", "--db", "hill.sqlite", "--to", "good.sqlite"});
  int page = 0;
  int pageSize = 0;
  {
    SQLite::Database database(db().string());
    page = database.execAndGet("SELECT rootpage FROM sqlite_schema WHERE name = 'pairs'").getInt();
    pageSize = database.execAndGet("PRAGMA page_size").getInt();
  }
  fs::copy_file(db(), dir_ / "bad.sqlite");
  {
    std::fstream file(dir_ / "bad.sqlite", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
    const std::string noise(static_cast<std::size_t>(pageSize), '\x5a');
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"serve", "--db", "bad.sqlite"},
        std::vector<std::string>{"backup", "--db", "bad.sqlite", "--to", "good.sqlite"}}) {
    const ProcessResult refused = runProcess(ZUNHILL_PATH, arguments, dir_.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("bad.sqlite: error: the database is damaged: ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("\nRestore the last good copy (made by Zunhill backup) in its place; the README says "
                               "how.\n"),
              std::string::npos)
        << refused.err;
  }
  EXPECT_EQ(databaseDump(dir_ / "good.sqlite"), databaseDump(db()));
  fs::rename(dir_ / "good.sqlite", dir_ / "bad.sqlite");
  ServerProcess server(dir_ / "bad.sqlite");
  httplib::Client client(server.url());
  EXPECT_EQ(json(client.Get("/api/standings"))["standings"].size(), 3u);
}

namespace {

// The example warriors, each under its file's name, in the order imported.
void copyExamples(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* file : {"bench/clear.red", "bench/imp.red", "94/lantern.red", "94/paper.red", "94/stone.red",
                           "94/switcher.red"}) {
    const fs::path from = fs::path(ZUN_EXAMPLES_DIR) / file;
    fs::copy_file(from, folder / from.filename());
  }
}

}  // namespace

// A hill of battles of many warriors: each submission plays one battle with
// all the residents, and the table is that battle's points, as Zuntour
// --melee plays it with the newcomer named first, then the residents best
// first, and the hill's seed.
TEST_F(ZunhillTest, AMeleeHillRanksByTheLastBattlesPoints) {
  init({"--hill", "94m", "--size", "3", "--rounds", "20", "--seed", "7"});
  copyExamples(dir_ / "warriors");
  EXPECT_EQ(runOk(dir_.path(), {"import", "--db", "hill.sqlite", "warriors", "--threads", "3"}),
            "Zunhill: submission 1, Broom by The Zun developers, entered at rank 1 of 1\n"
            "Zunhill: submission 2, Sprite by The Zun developers, entered at rank 2 of 2\n"
            "Zunhill: submission 3, Lantern by The Zun developers, entered at rank 1 of 3\n"
            "Zunhill: submission 4, Origami by The Zun developers, entered at rank 1 of 3\n"
            "Zunhill: submission 5, Pebble by The Zun developers, entered at rank 2 of 3\n"
            "Zunhill: submission 6, Two Minds by The Zun developers, was pushed off at once: it scored 30 (150.00 "
            "per 100 rounds), which ranked it 4\n"
            "Zunhill: imported 6 warriors from warriors; give their authors tokens with Zunhill token\n");
  // The last battle: the newcomer, then the residents as they stood.
  const ProcessResult tour =
      runProcess(ZUNTOUR_PATH,
                 {"--melee", "--hill", "94m", "--rounds", "20", "--seed", "7", "--json", "tour.json", "--quiet",
                  "warriors/switcher.red", "warriors/paper.red", "warriors/stone.red", "warriors/clear.red"},
                 dir_.path());
  ASSERT_EQ(tour.status, 0) << tour.err;
  const Json played = Json::parse(readFile(dir_ / "tour.json"));
  ASSERT_EQ(played["standings"].size(), 4u);

  ServerProcess server(db());
  httplib::Client client(server.url());
  const Json table = json(client.Get("/api/standings"));
  EXPECT_EQ(table["battles"], true);
  EXPECT_NE(table["battle_note"].get<std::string>().find("No replays are offered"), std::string::npos);
  const std::string page = client.Get("/")->body;
  EXPECT_NE(page.find("3 warriors, 20 rounds a battle, seed 7; 6 submissions evaluated. Each submission plays one "
                      "battle of all the residents"),
            std::string::npos)
      << page;
  ASSERT_EQ(table["standings"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Json& row = table["standings"][i];
    const Json& expected = played["standings"][i];
    const Json& survived = expected["survived_with"];
    std::int64_t shared = 0;
    for (std::size_t s = 1; s < survived.size(); ++s) {
      shared += survived[s].get<std::int64_t>();
    }
    EXPECT_EQ(row["rank"], i + 1);
    EXPECT_EQ(row["name"], played["warriors"][expected["warrior"].get<std::size_t>()]["name"]);
    EXPECT_EQ(row["score"], expected["points"]);
    EXPECT_EQ(row["wins"], survived[0]);
    EXPECT_EQ(row["ties"], shared);
    EXPECT_EQ(row["losses"], expected["losses"]);
  }
  // The lowest of the battle left: its score is its points in it.
  const Json last = played["standings"][3];
  EXPECT_EQ(played["warriors"][last["warrior"].get<std::size_t>()]["name"], "Two Minds");
  const Json quitter = json(client.Get("/api/warriors/6"));
  EXPECT_EQ(quitter["score"], last["points"]);
  EXPECT_EQ(quitter["would_be_rank"], 4);
  EXPECT_EQ(quitter["results"], Json::array());
  EXPECT_EQ(quitter["battle_note"], table["battle_note"]);
  const std::string warriorPage = client.Get("/warriors/6")->body;
  EXPECT_NE(warriorPage.find("It scored 30 (150.0 per 100 rounds), which ranked it 4"), std::string::npos)
      << warriorPage;
  EXPECT_NE(warriorPage.find("<p id=\"battles\">Each submission plays one battle"), std::string::npos);

  // Removing one keeps the others' points from the battle.
  EXPECT_EQ(runOk(dir_.path(), {"remove", "--db", "hill.sqlite", "--warrior", "5"}),
            "Zunhill: removed warrior 5, Pebble by The Zun developers, from rank 2; 2 residents stay\n");
  const Json after = json(client.Get("/api/standings"));
  ASSERT_EQ(after["standings"].size(), 2u);
  EXPECT_EQ(after["standings"][0]["name"], table["standings"][0]["name"]);
  EXPECT_EQ(after["standings"][0]["score"], table["standings"][0]["score"]);
  EXPECT_EQ(after["standings"][1]["name"], table["standings"][2]["name"]);
  EXPECT_EQ(after["standings"][1]["score"], table["standings"][2]["score"]);
  EXPECT_EQ(after["standings"][1]["rank"], 2);
}

// A battle holds at most 36 warriors: the residents and the newcomer.
TEST_F(ZunhillTest, AMeleeHillHoldsAtMostThirtyFiveResidents) {
  const ProcessResult run = runProcess(ZUNHILL_PATH,
                                       {"init", "--db", "hill.sqlite", "--title", "M", "--hill", "94xm", "--size", "36",
                                        "--rounds", "5"},
                                       dir_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Zunhill: error: --size: a battle takes at most 36 warriors, so the 94xm hill holds at most 35 "
                     "residents, not 36\n");
  EXPECT_FALSE(fs::exists(dir_ / "hill.sqlite"));
}
