// The hill's form in a real browser: headless Chromium, driven through
// chromedriver's WebDriver protocol, fills in the form, submits it, reads
// the token it is shown, and reads the new standings.

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using testing_support::TempDir;

// The key under which the WebDriver standard returns an element reference; find() takes the
// element's id from it.
constexpr const char* kElement = "element-6066-11e4-a52e-4f735466cecf";

// A loopback port that was free a moment ago.
int freePort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  // The braces leave the port at 0, so bind lets the kernel choose an unused one, and getsockname
  // then reads back which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

// chromedriver on a port of its own, ended with its browsers.
class Chromedriver {
 public:
  Chromedriver() : port_(freePort()) {
    // Built before the fork, so that the child has nothing to allocate between fork and exec.
    const std::string portOption = "--port=" + std::to_string(port_);
    // The child silences its output and becomes chromedriver. It reaches _exit(127) only if exec
    // fails, and then leaves without running the test program's own exit handlers. The parent does
    // not wait for the driver to listen: Browser polls for that.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::freopen("/dev/null", "w", stdout);
      ::freopen("/dev/null", "w", stderr);
      ::execl(CHROMEDRIVER_PATH, CHROMEDRIVER_PATH, portOption.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Chromedriver() {
    // A failed fork leaves -1 here, and kill(-1) would signal every process this user may signal.
    // The waitpid collects the child, so that no zombie stays behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would signal and wait for the same process a second time.
  Chromedriver(const Chromedriver&) = delete;
  Chromedriver& operator=(const Chromedriver&) = delete;

  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = -1;
};

class Browser {
 public:
  Browser(int driverPort, const std::string& profile) : client_("127.0.0.1", driverPort) {
    // The driver answers a command only when it is done, and opening a session includes starting
    // Chromium, so a read may take long.
    client_.set_read_timeout(60, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
      const httplib::Result status = client_.Get("/status");
      // While nothing listens yet the result is empty, which is tested before it is dereferenced.
      // A status without a "ready" field counts as not ready.
      if (status && status->status == 200 && Json::parse(status->body)["value"].value("ready", false)) {
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("chromedriver did not start");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const Json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"goog:chromeOptions",
             {{"binary", CHROMIUM_PATH},
              {"args", {"--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                        "--user-data-dir=" + profile}}}}}}}}};
    // call() has already unwrapped the answer's "value", which holds the session id.
    session_ = call("POST", "/session", capabilities)["sessionId"];
  }
  ~Browser() {
    // Sent through the client directly, because call() throws on a failed answer and a destructor
    // must not.
    if (!session_.empty()) {
      client_.Delete("/session/" + session_);
    }
  }

  // By default the driver answers a navigation once the page has loaded, so elements can be looked
  // up right after it.
  void open(const std::string& url) { call("POST", "/session/" + session_ + "/url", {{"url", url}}); }

  // Returns the driver's id of the first match. Without a match the driver answers with an error
  // status and call() throws, which textOnceThere() relies on. Ids belong to the loaded page, so
  // each use looks its element up anew.
  std::string find(const std::string& css) {
    return call("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", css}})[kElement];
  }

  void type(const std::string& css, const std::string& text) {
    call("POST", "/session/" + session_ + "/element/" + find(css) + "/value", {{"text", text}});
  }

  // Sets a field's value at once, as a paste would: typing thousands of
  // characters one key at a time takes long.
  void paste(const std::string& css, const std::string& text) {
    // The selector and the text travel as script arguments, so quotes and line breaks in them need
    // no escaping.
    call("POST", "/session/" + session_ + "/execute/sync",
         {{"script", "document.querySelector(arguments[0]).value = arguments[1];"}, {"args", {css, text}}});
  }

  void click(const std::string& css) {
    // WebDriver wants a JSON object as the body even of a command without parameters.
    call("POST", "/session/" + session_ + "/element/" + find(css) + "/click", Json::object());
  }

  // Clicks a form's button and waits until the page it was on has been
  // replaced: until then the old page answers for the new one's elements
  // that it has too (the form's own token field, its heading).
  void submit(const std::string& css) {
    const std::string page = find("html");
    click(css);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const httplib::Result answer = client_.Get("/session/" + session_ + "/element/" + page + "/name");
      if (answer && answer->status != 200) {
        return;  // the old page's element is gone
      }
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("the page did not change after a click on " + css);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::string text(const std::string& css) {
    return call("GET", "/session/" + session_ + "/element/" + find(css) + "/text", nullptr);
  }

  // The text of `css` once the page that shows it has loaded.
  std::string textOnceThere(const std::string& css) {
    // A missing element makes text() throw, so it is tried again every 100 ms; after 20 seconds
    // the last error goes on to the caller. Exceptions of the JSON library are not runtime_errors
    // and pass through at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      try {
        return text(css);
      } catch (const std::runtime_error&) {
        if (std::chrono::steady_clock::now() > deadline) {
          throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }

  std::string source() { return call("GET", "/session/" + session_ + "/source", nullptr); }

  std::string title() { return call("GET", "/session/" + session_ + "/title", nullptr); }

 private:
  // Sends one command and returns the "value" that WebDriver wraps its answers in. The body is
  // ignored for GET, and any other method goes out as POST. No answer, or a status other than 200,
  // becomes a runtime_error.
  Json call(const std::string& method, const std::string& path, const Json& body) {
    const httplib::Result result = method == "GET" ? client_.Get(path)
                                                   : client_.Post(path, body.dump(), "application/json");
    if (!result) {
      throw std::runtime_error("no answer from chromedriver to " + path);
    }
    const Json answer = Json::parse(result->body);
    if (result->status != 200) {
      throw std::runtime_error(path + ": " + answer.dump());
    }
    return answer["value"];
  }

  httplib::Client client_;
  std::string session_;
};

TEST(HillBrowserTest, TheFormSubmitsAndTheStandingsShowTheWarrior) {
  TempDir dir;
  const auto db = dir / "hill.sqlite";
  const testing_support::ProcessResult made = testing_support::runProcess(
      ZUNHILL_PATH,
      {"init", "--db", db.string(), "--hill", "94nop", "--size", "5", "--rounds", "4", "--title", "Browser hill", "--seed", "1"},
      dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  ServerProcess server(db, {"--per-minute", "4"});
  Chromedriver driver;
  Browser browser(driver.port(), (dir / "profile").string());

  browser.open(server.url() + "/");
  EXPECT_EQ(browser.title(), "Browser hill");
  browser.type("#source", ";redcode-94\n;name Dwarf <b>\n;author Ann\nADD.AB #4, $3\nMOV.I $2, @2\n"
                          "JMP.A $-2, $0\nDAT.F #0, #0\n");
  browser.submit("#submit");
  const std::string token = browser.textOnceThere("#token");
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;

  // A later submission of the same author carries the token.
  browser.open(server.url() + "/");
  browser.type("#source", ";redcode-94\n;name Imp\n;author Ann\nMOV.I $0, $1\n");
  browser.type("#token", token);
  browser.submit("#submit");
  EXPECT_EQ(browser.textOnceThere("h1"), "Submission 2: Imp");

  std::string standings;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    browser.open(server.url() + "/");
    standings = browser.text("#waiting") == "No submission is waiting." ? browser.text("#standings") : "";
  } while (standings.empty() && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(standings,
            "Rank Warrior Author Score Per 100 rounds Wins Losses Ties Age\n"
            "1 Dwarf <b> Ann 6 150.0 1 0 3 1\n"
            "2 Imp Ann 3 75.0 0 1 3 0");
  // A wrong token is refused on a page of its own.
  browser.open(server.url() + "/");
  browser.type("#source", ";redcode-94\n;name Imp\n;author Ann\nMOV.I $0, $1\n");
  browser.type("#token", "wrong");
  browser.submit("#submit");
  EXPECT_EQ(browser.textOnceThere("h1"), "The token given is not the token of the author 'Ann'.")
      << browser.source();
  EXPECT_EQ(browser.text("#advice").rfind("Nothing is wrong with the source: give that author's token", 0), 0)
      << browser.text("#advice");
  // The form comes back with the source, to be submitted again.
  EXPECT_NE(browser.source().find(";name Imp\n;author Ann\nMOV.I $0, $1\n</textarea>"), std::string::npos);

  // A source of 10,000 bytes, beyond the 8 KiB that the HTTP library takes
  // of a URL-encoded form, goes through the form at /submit.
  std::string big = ";redcode-94\n;name Long notes\n;author Cy\nMOV.I $0, $1\n";
  while (big.size() < 10000) {
    big += "; notes & remarks = 100% of this line\n";
  }
  big.resize(10000 - 1);
  big += "\n";
  browser.open(server.url() + "/submit");
  browser.paste("#source", big);
  browser.submit("#submit");
  EXPECT_TRUE(std::regex_match(browser.textOnceThere("#token"), std::regex("[0-9a-f]{64}"))) << browser.source();
  httplib::Client client(server.url());
  const Json submission = Json::parse(client.Get("/api/submissions/3")->body);
  EXPECT_EQ(submission["name"], "Long notes");
  EXPECT_EQ(submission["author"], "Cy");

  // The fifth submission within the minute: the page says when to try
  // again, and that the source is not at fault.
  browser.open(server.url() + "/");
  browser.type("#source", ";redcode-94\n;name Imp\n;author Di\nMOV.I $0, $1\n");
  browser.submit("#submit");
  const std::regex limited("More than 4 submissions in a minute from this address; try again in ([0-9]+) seconds?\\.");
  std::smatch wait;
  const std::string heading = browser.textOnceThere("h1");
  ASSERT_TRUE(std::regex_match(heading, wait, limited)) << heading;
  EXPECT_EQ(browser.text("#advice"), "Nothing is wrong with the source: it is kept below; submit it again in " +
                                         wait[1].str() + (wait[1] == "1" ? " second." : " seconds."));
}

}  // namespace
