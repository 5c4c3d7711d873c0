// Zunhill as a public hill meets it: clients that hold connections, crawl
// replays, pass names for others or send the source as curl does; servers
// that are stopped, or started twice. Each test runs the built tool on a
// free loopback port; the clients that misbehave connect from other
// loopback addresses (127.0.0.2 and up), so that the well-behaved one, from
// 127.0.0.1, is a client of its own.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hill_sources.h"
#include "server_process.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

using namespace hill_sources;

// A TCP connection to the server from a chosen loopback address.
class RawConnection {
 public:
  RawConnection(const std::string& from, int port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    connected_ = socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 ::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
  }
  ~RawConnection() {
    if (socket_ >= 0) {
      ::close(socket_);
    }
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string& bytes) { return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0; }
  // Sends `total` bytes in pieces until the server refuses them; how many
  // it took.
  std::size_t sendUntilRefused(std::size_t total) {
    const timeval limit{10, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const std::string piece(64 * 1024, 'x');
    std::size_t sent = 0;
    while (sent < total) {
      const ssize_t count = ::send(socket_, piece.data(), piece.size(), MSG_NOSIGNAL);
      if (count <= 0) {
        break;
      }
      sent += static_cast<std::size_t>(count);
    }
    return sent;
  }
  // What arrives within `timeout`, and until 100 ms after the first bytes;
  // `closed` tells whether the server closed the connection by then.
  std::string receive(std::chrono::milliseconds timeout, bool& closed) {
    std::string got;
    closed = false;
    auto deadline = Clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd poll{socket_, POLLIN, 0};
      if (left <= 0 || ::poll(&poll, 1, static_cast<int>(left)) <= 0) {
        return got;
      }
      char buffer[4096];
      const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
      if (count <= 0) {
        closed = true;
        return got;
      }
      if (got.empty()) {
        deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
      }
      got.append(buffer, static_cast<std::size_t>(count));
    }
  }

  // Whether the server closed the connection, sending nothing, within
  // `timeout`.
  bool closedWithin(std::chrono::milliseconds timeout) {
    bool closed = false;
    return receive(timeout, closed).empty() && closed;
  }

 private:
  int socket_;
  bool connected_ = false;
};

// The CPU seconds (user and system) that a process has used so far.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which ends with the last ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) {
      ticks += std::stod(field);
    }
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class ZunhillOpenTest : public ::testing::Test {
 protected:
  fs::path db() const { return dir_ / "hill.sqlite"; }

  void init(const std::vector<std::string>& settings) {
    std::vector<std::string> arguments{"init", "--db", db().string(), "--title", "Open hill"};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    const ProcessResult run = runProcess(ZUNHILL_PATH, arguments, dir_.path());
    ASSERT_EQ(run.status, 0) << run.err;
  }

  static httplib::Result post(httplib::Client& client, const std::string& source,
                              const std::string& type = "text/plain", httplib::Headers headers = {}) {
    return client.Post("/api/submit", headers, source, type.c_str());
  }

  static Json json(const httplib::Result& result) {
    EXPECT_TRUE(result);
    return result ? Json::parse(result->body, nullptr, false) : Json();
  }

  static Json submitAndWait(httplib::Client& client, const std::string& source, httplib::Headers headers = {}) {
    const httplib::Result posted = post(client, source, "text/plain", std::move(headers));
    EXPECT_TRUE(posted && posted->status == 202) << (posted ? posted->body : "no answer");
    const std::int64_t id = json(posted).value("submission", 0);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      Json state = json(client.Get("/api/submissions/" + std::to_string(id)));
      if (state.value("state", "") != "waiting" || Clock::now() > deadline) {
        return state;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Runs Zunwatch with the command of the pair's page for round `round`;
  // the page it writes.
  std::string zunwatchPage(httplib::Client& client, std::int64_t pairId, std::int32_t round) {
    const Json pair = json(client.Get("/api/pairs/" + std::to_string(pairId)));
    for (const char* which : {"first", "second"}) {
      const std::int64_t id = pair[which]["id"];
      std::ofstream(dir_ / ("warrior-" + std::to_string(id) + ".red"), std::ios::binary)
          << client.Get("/warriors/" + std::to_string(id) + "/source")->body;
    }
    std::istringstream words(pair["zunwatch"].get<std::string>());
    std::vector<std::string> arguments;
    std::string word;
    words >> word;
    while (words >> word) {
      arguments.push_back(word);
    }
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
      if (arguments[i] == "--round") {
        arguments[i + 1] = std::to_string(round);
      } else if (arguments[i] == "-o") {
        arguments[i + 1] = "replay.html";
      }
    }
    const ProcessResult watch = runProcess(ZUNWATCH_PATH, arguments, dir_.path());
    EXPECT_EQ(watch.status, 0) << watch.err;
    return readFile(dir_ / "replay.html");
  }

  TempDir dir_;
};

// 200 connections that send nothing and 8 that send their headers a byte at
// a time: another client's requests are still answered within a second, and
// a connection that sends nothing is dropped.
TEST_F(ZunhillOpenTest, IdleAndSlowConnectionsDoNotKeepOthersWaiting) {
  init({"--hill", "94nop", "--size", "3", "--rounds", "4", "--seed", "1"});
  ServerProcess server(db());
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<RawConnection>("127.0.0.2", server.port()));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<RawConnection>("127.0.0.3", server.port()));
    ASSERT_TRUE(slow.back()->connected());
  }
  const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ";
  httplib::Client client(server.url());
  for (std::size_t i = 0; i < 8; ++i) {
    for (auto& connection : slow) {
      connection->send(std::string(1, request[i % request.size()]));
    }
    const auto start = Clock::now();
    const httplib::Result standings = client.Get("/api/standings");
    const auto took = Clock::now() - start;
    ASSERT_TRUE(standings);
    EXPECT_EQ(standings->status, 200);
    EXPECT_LT(took, std::chrono::seconds(1)) << "request " << i;
    // A new connection each time, as a new visitor's.
    client.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // The server's read limit (3 seconds without a byte) drops them.
  EXPECT_TRUE(idle.front()->closedWithin(std::chrono::seconds(5)));
  EXPECT_TRUE(idle.back()->closedWithin(std::chrono::seconds(2)));

  // Of the connections of one address that send requests, 16 are served;
  // the next are answered 429 and closed.
  std::vector<std::unique_ptr<RawConnection>> busy;
  for (int i = 0; i < 18; ++i) {
    busy.push_back(std::make_unique<RawConnection>("127.0.0.4", server.port()));
    ASSERT_TRUE(busy.back()->connected());
    busy.back()->send("GET /api/standings HTTP/1.1\r\nHost: x\r\n\r\n");
    bool closed = false;
    const std::string answer = busy.back()->receive(std::chrono::seconds(1), closed);
    EXPECT_EQ(answer.substr(0, 12), i < 16 ? "HTTP/1.1 200" : "HTTP/1.1 429") << i;
    EXPECT_EQ(closed, i >= 16) << i;
  }
  busy.clear();
  // Once they are closed, the address is served again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RawConnection again("127.0.0.4", server.port());
  again.send("GET /api/standings HTTP/1.1\r\nHost: x\r\n\r\n");
  bool closed = false;
  EXPECT_EQ(again.receive(std::chrono::seconds(1), closed).substr(0, 12), "HTTP/1.1 200");
}

// With three quarters of its connections held, the server closes each
// connection after its answer rather than keep it idle.
TEST_F(ZunhillOpenTest, ACrowdedServerKeepsNoConnectionIdle) {
  init({"--hill", "94nop", "--size", "3", "--rounds", "4", "--seed", "1"});
  ServerProcess server(db(), {"--connections", "8"});
  const std::string request = "GET /api/standings HTTP/1.1\r\nHost: x\r\n\r\n";
  bool closed = false;
  {
    RawConnection alone("127.0.0.1", server.port());
    alone.send(request);
    EXPECT_EQ(alone.receive(std::chrono::seconds(1), closed).substr(0, 12), "HTTP/1.1 200");
    EXPECT_FALSE(closed);
  }
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 6; ++i) {
    idle.push_back(std::make_unique<RawConnection>("127.0.0.2", server.port()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RawConnection crowded("127.0.0.1", server.port());
  crowded.send(request);
  const std::string answer = crowded.receive(std::chrono::seconds(1), closed);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200");
  // The answer says that the connection ends, so that the client does not
  // send another request on it.
  EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
  EXPECT_TRUE(closed);
}

// Requests pipelined in one write are each answered, in order; requests
// whose framing a proxy could read otherwise, methods the hill does not
// take and bodies over the limit are refused at once and end the
// connection, without the body being read.
TEST_F(ZunhillOpenTest, PipelinedRequestsAndRefusedFraming) {
  init({"--hill", "94nop", "--size", "3", "--rounds", "4", "--seed", "1"});
  ServerProcess server(db());
  const std::string robots = "GET /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string robotsBody = "User-agent: *\nDisallow: /api/\nDisallow: /pairs/*/rounds/\n";
  const std::string robotsHead = "HTTP/1.1 200 OK\r\nCache-Control: public, max-age=86400\r\nContent-Length: " +
                                 std::to_string(robotsBody.size()) +
                                 "\r\nContent-Type: text/plain\r\nKeep-Alive: timeout=3, max=100\r\n\r\n";
  {
    RawConnection pipelined("127.0.0.1", server.port());
    pipelined.send(robots + "HEAD /robots.txt HTTP/1.1\r\nHost: x\r\n\r\n" + robots);
    // The library answers HEAD saying that ranges may be asked for.
    const std::string headHead = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n" + robotsHead.substr(17);
    const std::string expected = robotsHead + robotsBody + headHead + robotsHead + robotsBody;
    bool closed = false;
    std::string answers;
    for (int i = 0; i < 10 && answers.size() < expected.size(); ++i) {
      answers += pipelined.receive(std::chrono::seconds(2), closed);
    }
    EXPECT_EQ(answers, expected);
    EXPECT_FALSE(closed);
  }
  struct Case {
    std::string request;
    std::string status;
    bool allow;
  };
  const std::vector<Case> cases{
      {"POST /api/submit HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\nabcd",
       "HTTP/1.1 400", false},
      {"POST /api/submit HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nContent-Length: 40\r\n\r\nabcd",
       "HTTP/1.1 400", false},
      {"POST /api/submit HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\nabcd",
       "HTTP/1.1 400", false},
      {"POST /api/submit HTTP/1.1\r\nHost: x\r\nContent-Length: +4\r\n\r\nabcd", "HTTP/1.1 400", false},
      {"PUT /api/submit HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 405", true},
      {"PATCH / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 405", true},
      {"DELETE /warriors/1 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405", true},
      {"TRACE / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405", true},
      {"CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n", "HTTP/1.1 405", true},
  };
  for (const Case& c : cases) {
    RawConnection connection("127.0.0.1", server.port());
    // A second request behind it is not answered: the connection ends.
    connection.send(c.request + robots);
    bool closed = false;
    const std::string answer = connection.receive(std::chrono::seconds(2), closed);
    EXPECT_EQ(answer.substr(0, 12), c.status) << c.request;
    EXPECT_EQ(answer.find("\r\nAllow: GET, HEAD, POST\r\n") != std::string::npos, c.allow) << c.request;
    EXPECT_EQ(answer.find("User-agent"), std::string::npos) << c.request;
    EXPECT_TRUE(closed || connection.closedWithin(std::chrono::seconds(2))) << c.request;
  }
  // 100 MB announced: refused before the body, and the connection closed
  // while most of it is still to come (a few megabytes are read and
  // dropped, so that a client that sends before it reads gets the answer).
  RawConnection large("127.0.0.1", server.port());
  const std::size_t announced = 100u << 20;
  large.send("POST /api/submit HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(announced) +
             "\r\n\r\n" + std::string(1000, 'x'));
  bool closed = false;
  const std::string answer = large.receive(std::chrono::seconds(2), closed);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413");
  EXPECT_NE(answer.find("this hill takes a source of at most 65536 bytes"), std::string::npos) << answer;
  EXPECT_LT(large.sendUntilRefused(announced), announced / 2);
}

// A replay of the last round of a 100,000-round match starts from its
// placement: it costs little CPU, and it is the page Zunwatch writes after
// playing the rounds before it. A pair of mixed outcomes checks that the
// result cells of P-space come from the outcome of the round before.
TEST_F(ZunhillOpenTest, AReplayOfTheLastRoundCostsOneRound) {
  init({"--hill", "nano", "--size", "3", "--rounds", "100000", "--seed", "77"});
  ServerProcess server(db());
  httplib::Client client(server.url());
  client.set_read_timeout(30, 0);
  submitAndWait(client, warrior("Imp", "Ann", kImp));
  ASSERT_EQ(submitAndWait(client, warrior("Quitter", "Bob", kQuitter))["state"], "evaluated");
  const double before = cpuSeconds(server.pid());
  const httplib::Result replay = client.Get("/pairs/1/rounds/99999");
  const double spent = cpuSeconds(server.pid()) - before;
  ASSERT_TRUE(replay);
  ASSERT_EQ(replay->status, 200) << replay->body;
  EXPECT_LT(spent, 2.0);
  EXPECT_EQ(replay->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  std::string navigation;
  EXPECT_EQ(zunwatchPart(replay->body, &navigation), zunwatchPage(client, 1, 99999));
  EXPECT_EQ(navigation, "<nav id=\"hill\">Round 99999 of <a href=\"/pairs/1\">Quitter vs Imp</a>, on "
                        "<a href=\"/\">the hill</a>.</nav>\n");
  server.stop();

  TempDir mixed;
  const fs::path mixedDb = mixed / "hill.sqlite";
  ASSERT_EQ(runProcess(ZUNHILL_PATH,
                       {"init", "--db", mixedDb.string(), "--title", "Mixed", "--hill", "nano", "--size", "3",
                        "--rounds", "60", "--seed", "3"},
                       mixed.path())
                .status,
            0);
  ServerProcess again(mixedDb);
  httplib::Client second(again.url());
  submitAndWait(second, warrior("Imp", "Ann", kImp));
  submitAndWait(second, warrior("Dwarf", "Bob", kDwarf));
  const std::string outcomes = json(second.Get("/api/pairs/1"))["outcomes"];
  EXPECT_NE(outcomes.find('1'), std::string::npos) << outcomes;
  EXPECT_NE(outcomes.find_first_not_of('1'), std::string::npos) << outcomes;
  for (const std::int32_t round : {1, 2, 33, 59}) {
    EXPECT_EQ(zunwatchPart(second.Get("/pairs/1/rounds/" + std::to_string(round))->body),
              zunwatchPage(second, 1, round))
        << "round " << round;
  }
}

// A warrior with an STP: its rounds start from the checkpoint that the
// evaluation kept every 250 rounds, and are still Zunwatch's.
TEST_F(ZunhillOpenTest, ARoundOfAWarriorWithPSpaceStartsFromAKeptCheckpoint) {
  init({"--hill", "nano", "--size", "3", "--rounds", "600", "--seed", "12"});
  ServerProcess server(db());
  httplib::Client client(server.url());
  client.set_read_timeout(30, 0);
  submitAndWait(client, warrior("Imp", "Ann", kImp));
  const std::string counter =
      "start LDP.AB #1, count\n      ADD.AB #1, count\n      STP.B count, #1\n      JMP.A $0\n"
      "count DAT.F #0, #0\n";
  ASSERT_EQ(submitAndWait(client, warrior("Counter", "Dee", counter))["state"], "evaluated");
  {
    SQLite::Database database(db().string());
    EXPECT_EQ(database.execAndGet("SELECT group_concat(round) FROM checkpoints WHERE pair = 1").getString(),
              "0,250,500");
  }
  for (const std::int32_t round : {0, 249, 250, 251, 599}) {
    EXPECT_EQ(zunwatchPart(client.Get("/pairs/1/rounds/" + std::to_string(round))->body),
              zunwatchPage(client, 1, round))
        << "round " << round;
  }
  // A checkpoint that lies (round 250's state, said to be round 500's)
  // shows that round 598 is played from the checkpoint of round 500.
  {
    SQLite::Database database(db().string(), SQLite::OPEN_READWRITE);
    database.setBusyTimeout(10000);
    database.exec("UPDATE checkpoints SET state = X'F4010000' || substr((SELECT state FROM checkpoints "
                  "WHERE pair = 1 AND round = 250), 5) WHERE pair = 1 AND round = 500");
  }
  EXPECT_NE(zunwatchPart(client.Get("/pairs/1/rounds/598")->body), zunwatchPage(client, 1, 598));
}

// Fetching every replay link of a pair keeps the database within the
// replay cache's limit; robots.txt keeps crawlers off the replays.
TEST_F(ZunhillOpenTest, ACrawlOfEveryReplayStaysWithinTheCache) {
  init({"--hill", "94nop", "--size", "3", "--rounds", "10", "--seed", "9"});
  std::uintmax_t start = 0;
  {
    ServerProcess server(db(), {"--replay-cache", "1"});
    httplib::Client client(server.url());
    client.set_read_timeout(30, 0);
    // Sitters and imps tie after every cycle: long rounds, large pages.
    submitAndWait(client, warrior("Sitter", "Ann", kSitter));
    submitAndWait(client, warrior("Imp", "Bob", kImp));
    server.stop();
    start = fs::file_size(db());
  }
  ServerProcess server(db(), {"--replay-cache", "1"});
  httplib::Client client(server.url());
  client.set_read_timeout(30, 0);
  const httplib::Result robots = client.Get("/robots.txt");
  ASSERT_TRUE(robots);
  EXPECT_EQ(robots->body, "User-agent: *\nDisallow: /api/\nDisallow: /pairs/*/rounds/\n");
  std::size_t largest = 0;
  for (int round = 0; round < 10; ++round) {
    const httplib::Result replay = client.Get("/pairs/1/rounds/" + std::to_string(round));
    ASSERT_TRUE(replay);
    ASSERT_EQ(replay->status, 200) << replay->body;
    largest = std::max(largest, replay->body.size());
  }
  ASSERT_GT(largest * 10, 3u << 20) << "the pages are too small to fill the cache";
  SQLite::Database database(db().string());
  EXPECT_LE(database.execAndGet("SELECT sum(length(page)) FROM replays").getInt64(), 1 << 20);
  std::uintmax_t size = fs::file_size(db());
  if (fs::exists(db().string() + "-wal")) {
    size += fs::file_size(db().string() + "-wal");
  }
  // The cache, the log that the server cuts back, and SQLite's own pages.
  EXPECT_LT(size, start + (1u << 20) + (4u << 20) + largest + (256u << 10));
}

// SIGTERM in the middle of a long evaluation: the server exits within two
// seconds, and the submission waits again.
TEST_F(ZunhillOpenTest, SigtermStopsAnEvaluationWithinTwoSeconds) {
  init({"--hill", "94nop", "--size", "3", "--rounds", "100000", "--seed", "5"});
  ServerProcess server(db(), {"--threads", "1"});
  httplib::Client client(server.url());
  submitAndWait(client, warrior("Sitter", "Ann", kSitter));
  ASSERT_EQ(post(client, warrior("Imp", "Bob", kImp))->status, 202);
  ASSERT_TRUE(server.waitForLine(std::regex("^Zunhill: evaluating submission 2: ")));
  EXPECT_NE(client.Get("/submissions/2")->body.find("<p id=\"state\">Evaluating: its matches are being played now."),
            std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = Clock::now();
  EXPECT_EQ(server.stop(), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  SQLite::Database database(db().string());
  EXPECT_EQ(database.execAndGet("SELECT state FROM submissions WHERE id = 2").getString(), "waiting");
}

// The same on a hill of battles of many: the battle of two sitters and a
// quitter (every round its whole budget) ends between two rounds.
TEST_F(ZunhillOpenTest, SigtermStopsABattleOfManyWithinTwoSeconds) {
  init({"--hill", "94m", "--size", "3", "--rounds", "100000", "--seed", "5"});
  ServerProcess server(db(), {"--threads", "1"});
  httplib::Client client(server.url());
  // Alone, and a sitter with the quitter, which dies at once: short rounds.
  submitAndWait(client, warrior("Quitter", "Ann", kQuitter));
  submitAndWait(client, warrior("Sitter", "Bob", kSitter));
  ASSERT_EQ(post(client, warrior("Other", "Cy", kSitter))->status, 202);
  ASSERT_TRUE(server.waitForLine(std::regex("^Zunhill: evaluating submission 3: ")));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = Clock::now();
  EXPECT_EQ(server.stop(), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  SQLite::Database database(db().string());
  EXPECT_EQ(database.execAndGet("SELECT state FROM submissions WHERE id = 3").getString(), "waiting");
}

// A second server on a port in use, or on a database served already, does
// not start.
TEST_F(ZunhillOpenTest, ASecondServerDoesNotStart) {
  init({"--hill", "94nop", "--size", "3", "--rounds", "4", "--seed", "1"});
  ServerProcess server(db());
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  ASSERT_EQ(runProcess(ZUNHILL_PATH,
                       {"init", "--db", "other.sqlite", "--title", "Other", "--hill", "94nop", "--size", "3",
                        "--rounds", "4"},
                       dir_.path())
                .status,
            0);
  const ProcessResult port = runProcess(ZUNHILL_PATH, {"serve", "--db", "other.sqlite", "--listen", address}, dir_.path());
  EXPECT_EQ(port.status, 1);
  EXPECT_EQ(port.err, "Zunhill: error: cannot listen on " + address + "\n");
  const ProcessResult database =
      runProcess(ZUNHILL_PATH, {"serve", "--db", "hill.sqlite", "--listen", "127.0.0.1:0"}, dir_.path());
  EXPECT_EQ(database.status, 1);
  EXPECT_EQ(database.err, "hill.sqlite: error: another Zunhill serves this hill already (one server a database)\n");
  EXPECT_EQ(database.out, "");
}

// Names that would pass for others are refused; authors are compared in
// normal form C, without surrounding spaces; sources stay byte for byte.
TEST_F(ZunhillOpenTest, NamesThatPassForOthersAreRefused) {
  init({"--hill", "94nop", "--size", "3", "--rounds", "2", "--seed", "1"});
  ServerProcess server(db(), {"--per-minute", "100"});
  httplib::Client client(server.url());
  struct Case {
    std::string author;
    std::string message;
  };
  const std::vector<Case> cases{
      {"Ann\u200b", "the ;author line holds U+200B, a control, format or unassigned character"},
      {"Ann\xff", "line 3 of the source is not UTF-8 text (save it as UTF-8)"},
      {"Ann\xfe", "line 3 of the source is not UTF-8 text (save it as UTF-8)"},
      {"\u202elive", "the ;author line holds U+202E, a control, format or unassigned character"},
      {"Ann\u0085", "the ;author line holds U+0085, a control, format or unassigned character"},
      {"Ann\u2028", "the ;author line holds U+2028, a control, format or unassigned character"},
  };
  for (const Case& c : cases) {
    const httplib::Result refused = post(client, warrior("W", c.author, kImp));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << c.message;
    const Json body = json(refused);
    EXPECT_EQ(body["lines"], Json::array({c.message})) << refused->body;
  }
  const httplib::Result latin1 = post(client, warrior("W", "Ann", "; caf\xe9\n" + kImp));
  ASSERT_TRUE(latin1);
  EXPECT_EQ(json(latin1)["lines"], Json::array({"line 4 of the source is not UTF-8 text (save it as UTF-8)"}));

  // "Amélie" composed, then decomposed with spaces around: the same author.
  const std::string composed = warrior("First", "Am\u00e9lie", "; \u00e9t\u00e9\n" + kImp);
  const Json first = submitAndWait(client, composed);
  ASSERT_EQ(first["state"], "evaluated");
  const httplib::Result same = post(client, warrior("Second", "  Ame\u0301lie ", kImp));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 403) << same->body;
  const Json page = json(client.Get("/api/warriors/1"));
  EXPECT_EQ(page["author"], "Am\u00e9lie");
  EXPECT_EQ(page["source"], composed);
  EXPECT_EQ(client.Get("/warriors/1/source")->body, composed);
}

// Tokens come from the Authorization header (any case of "Bearer", spaces
// trimmed) or the form, never from the address; `Zunhill token` replaces a
// lost one.
TEST_F(ZunhillOpenTest, TokensAndTheTokenCommand) {
  init({"--hill", "94nop", "--size", "3", "--rounds", "2", "--seed", "1"});
  ServerProcess server(db(), {"--per-minute", "100"});
  httplib::Client client(server.url());
  const Json first = submitAndWait(client, warrior("One", "Ann", kImp));
  const httplib::Result posted = post(client, warrior("Two", "Ann", kImp));
  EXPECT_EQ(posted->status, 403);
  const ProcessResult issued = runProcess(ZUNHILL_PATH, {"token", "--db", "hill.sqlite", "--author", " Ann"}, dir_.path());
  ASSERT_EQ(issued.status, 0) << issued.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(issued.out, match,
                               std::regex("Zunhill: the new token of Ann \\(the old one no longer works\\): ([0-9a-f]{64})\n")))
      << issued.out;
  const std::string token = match[1];

  const httplib::Result inQuery = client.Post("/api/submit?token=" + token, warrior("Two", "Ann", kImp), "text/plain");
  EXPECT_EQ(inQuery->status, 400);
  EXPECT_EQ(submitAndWait(client, warrior("Two", "Ann", kImp), {{"Authorization", "  bearer   " + token + " "}})["state"],
            "evaluated");
  httplib::Params form{{"source", warrior("Three", "Ann", kSitter)}, {"token", " " + token + "\n"}};
  const httplib::Result byForm = client.Post("/api/submit", form);
  EXPECT_EQ(byForm->status, 202) << byForm->body;

  const ProcessResult nobody = runProcess(ZUNHILL_PATH, {"token", "--db", "hill.sqlite", "--author", "Zed"}, dir_.path());
  EXPECT_EQ(nobody.status, 1);
  EXPECT_EQ(nobody.err, "Zunhill: error: no author 'Zed' has submitted to hill.sqlite\n");
}

// `curl --data-binary @warrior.red URL/api/submit` sends the source as a
// URL-encoded form without fields: the body is the source, at any size up
// to the hill's limit; past it the answer names the limit.
TEST_F(ZunhillOpenTest, CurlsDefaultFormIsTheSource) {
  init({"--hill", "94nop", "--size", "3", "--rounds", "2", "--seed", "1", "--max-source", "12000"});
  ServerProcess server(db());
  httplib::Client client(server.url());
  std::string source = warrior("Big + small & more", "Ann", kImp);
  while (source.size() < 10000) {
    source += "; a comment with = and & and % signs, as a real warrior's notes have\n";
  }
  const httplib::Result posted = post(client, source, "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 202) << posted->body;
  EXPECT_EQ(json(posted)["name"], "Big + small & more");
  std::string huge = source;
  huge.resize(13000, ';');
  const httplib::Result tooLarge = post(client, huge, "application/x-www-form-urlencoded");
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->status, 413);
  EXPECT_EQ(json(tooLarge)["error"], "the source is 13000 bytes, more than the hill's limit of 12000");
}

}  // namespace

namespace {

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
    ++found;
  }
  return found;
}

// What players read: the settings in full, a long pair's rounds a page at a
// time behind a strip of outcomes, what a challenger did on its
// submission's page, a resident's score, and only ranks that existed.
TEST_F(ZunhillOpenTest, ThePagesAHillsPlayersRead) {
  init({"--hill", "nano", "--size", "1", "--rounds", "1200", "--seed", "4"});
  ServerProcess server(db());
  httplib::Client client(server.url());
  submitAndWait(client, warrior("Imp", "Ann", kImp));
  const Json quitter = submitAndWait(client, warrior("Quitter", "Bob", kQuitter));
  ASSERT_EQ(quitter["state"], "evaluated");

  const std::string standings = client.Get("/")->body;
  EXPECT_NE(standings.find("<p id=\"settings\">Core size 80, at most 80 processes a warrior, 800 cycles a round, "
                           "warriors of at most 5 instructions, at least 5 words apart, P-space of 5 cells.</p>"),
            std::string::npos);
  EXPECT_NE(standings.find("pushed off at once"), std::string::npos);
  EXPECT_EQ(standings.find("entered at rank 2"), std::string::npos) << "a rank the hill of one never had";

  const std::string submission = client.Get("/submissions/2")->body;
  EXPECT_NE(submission.find("<tr><td><a href=\"/warriors/1\">Imp</a></td><td class=\"n\">0</td>"
                            "<td class=\"n\">1200</td><td class=\"n\">0</td>"),
            std::string::npos)
      << submission;
  // Pushed off at once, with the score and rank it was counted at.
  EXPECT_NE(submission.find("<p id=\"state\">Evaluated: <a href=\"/warriors/2\">Quitter</a> scored 0 (0.0 per 100 "
                            "rounds), which ranked it 2, below the hill's 1 residents: it was pushed off at once.</p>"),
            std::string::npos)
      << submission;
  EXPECT_EQ(quitter["would_be_rank"], 2);
  EXPECT_EQ(quitter["score"], 0);
  const std::string imp = client.Get("/warriors/1")->body;
  // The pairs of a warrior pushed off no longer count.
  EXPECT_NE(imp.find("Score 0 (0.0 per 100 rounds): 0 wins, 0 losses, 0 ties."), std::string::npos) << imp;
  // Its rank and score after each of the two evaluations.
  const std::string scores = imp.substr(imp.find("<table id=\"scores\">"));
  EXPECT_EQ(count(scores.substr(0, scores.find("</table>")), "<td class=\"n\">1</td><td class=\"n\">0</td></tr>"),
            2u)
      << imp;

  const httplib::Result pair = client.Get("/pairs/1");
  ASSERT_EQ(pair->status, 200);
  EXPECT_LT(pair->body.size(), 200000u);
  EXPECT_NE(pair->body.find("Page 1 of 3: rounds 0 to 499 of 1200. <a href=\"/pairs/1?page=2\">next</a> "
                            "<a href=\"/pairs/1?page=3\">last</a>"),
            std::string::npos);
  EXPECT_EQ(count(pair->body, "class=\"o2\" href"), 500u);
  EXPECT_NE(pair->body.find("<p id=\"legend\" class=\"legend\">Each cell is a round:<span class=\"o1\"></span>"
                            "Quitter (Program #1) won<span class=\"o2\"></span>Imp (Program #2) won"
                            "<span class=\"ot\"></span>a tie</p>"),
            std::string::npos);
  // Pages are numbered in their addresses as on the page, from 1; page 0,
  // the first page of old links, leads to the first page.
  EXPECT_EQ(client.Get("/pairs/1?page=1")->body, pair->body);
  const httplib::Result lastPage = client.Get("/pairs/1?page=3");
  ASSERT_EQ(lastPage->status, 200);
  EXPECT_NE(lastPage->body.find("Page 3 of 3: rounds 1000 to 1199 of 1200. <a href=\"/pairs/1\">First</a> "
                                "<a href=\"/pairs/1?page=2\">previous</a>"),
            std::string::npos);
  EXPECT_NE(lastPage->body.find("href=\"/pairs/1/rounds/1199\""), std::string::npos);
  EXPECT_EQ(client.Get("/pairs/1?page=4")->status, 404);
  const httplib::Result oldFirst = client.Get("/pairs/1?page=0");
  EXPECT_EQ(oldFirst->status, 301);
  EXPECT_EQ(oldFirst->get_header_value("Location"), "/pairs/1");
  EXPECT_NE(client.Get("/submit")->body.find("<textarea id=\"source\" name=\"source\""), std::string::npos);

  // The whole history, a page at a time.
  const std::string history = client.Get("/history")->body;
  EXPECT_NE(history.find("Page 1 of 1, newest first."), std::string::npos);
  EXPECT_EQ(count(history, "<tr>"), 3u) << history;  // the heading, Imp's entry, the quitter pushed off
  EXPECT_EQ(client.Get("/history?page=1")->body, history);
  EXPECT_EQ(client.Get("/history?page=2")->status, 404);
  EXPECT_EQ(client.Get("/history?page=0")->get_header_value("Location"), "/history");

  // The assembler's warnings are kept with the submission; a form that is
  // taken leads to the submission's page.
  const httplib::Result form = client.Post(
      "/submit", httplib::Params{{"source", warrior("Lonely", "Bob", "lonely\n" + kImp)}, {"token", "x"}});
  EXPECT_EQ(form->status, 403);
  const std::string token = json(post(client, warrior("Lonely", "Eve", "lonely\n" + kImp)))["token"];
  const Json lonely = json(client.Get("/api/submissions/3"));
  ASSERT_EQ(lonely["warnings"].size(), 1u) << lonely.dump();
  EXPECT_NE(lonely["warnings"][0].get<std::string>().find("warning: 'lonely' alone on its line is taken as a label"),
            std::string::npos)
      << lonely.dump();
  EXPECT_NE(client.Get("/submissions/3")->body.find("alone on its line is taken as a label"), std::string::npos);
  const httplib::Result taken = client.Post(
      "/submit", httplib::Params{{"source", warrior("Imp again", "Eve", kImp)}, {"token", token}});
  EXPECT_EQ(taken->status, 303);
  EXPECT_EQ(taken->get_header_value("Location"), "/submissions/4");
}

}  // namespace
