#pragma once

// A Zunhill server started by a test: its standard output is read line by
// line on a thread of its own, so that the test can wait for a line, and it
// is stopped (SIGTERM, or SIGKILL on request) when the object goes.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

class ServerProcess {
 public:
  // Runs `Zunhill serve --db DATABASE --listen 127.0.0.1:0 EXTRA...` and
  // waits for the line that names its address.
  ServerProcess(const std::filesystem::path& database, const std::vector<std::string>& extra = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Waits until a line of its output matches `pattern`; false after `timeout`.
  bool waitForLine(const std::regex& pattern, std::chrono::seconds timeout = std::chrono::seconds(60));
  // Ends it with SIGKILL at once, as a crash would.
  void kill();
  // Ends it with SIGTERM and returns its exit status (-1 unless it exited).
  int stop();
  std::vector<std::string> lines();

 private:
  void readOutput(int descriptor);
  int reap();

  pid_t pid_ = -1;
  int port_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};
