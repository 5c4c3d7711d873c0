/*
 * Starts the server as a child process and gathers its standard output and standard error through
 * one pipe. A reader thread splits them into lines under a mutex and wakes the callers that wait
 * for a match. The constructor returns once the port has been read from those lines; ending the
 * child also joins the reader.
 */
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

ServerProcess::ServerProcess(const std::filesystem::path& database, const std::vector<std::string>& extra) {
  int out[2];
  if (::pipe(out) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv{ZUNHILL_PATH, "serve", "--db", database.string(), "--listen", "127.0.0.1:0"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::vector<char*> argp;
  // These pointers lead into the strings of argv, so argv must not change before execv.
  for (std::string& argument : argv) {
    argp.push_back(argument.data());
  }
  argp.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    ::execv(argp[0], argp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  reader_ = std::thread([this, descriptor = out[0]] { readOutput(descriptor); });
  const std::regex serving(R"(^Zunhill: serving .* at http://127\.0\.0\.1:([0-9]+)/$)");
  if (!waitForLine(serving, std::chrono::seconds(30))) {
    // A constructor that throws runs no destructor, and destroying a joinable thread would
    // terminate the test, so the reader is joined first.
    kill();
    throw std::runtime_error("the server did not start");
  }
  const std::lock_guard lock(mutex_);
  for (const std::string& line : lines_) {
    std::smatch match;
    if (std::regex_match(line, match, serving)) {
      port_ = std::stoi(match[1]);
    }
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    stop();
  }
  if (reader_.joinable()) {
    reader_.join();
  }
}

void ServerProcess::readOutput(int descriptor) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // Zero is the end of the output; text after the last newline is dropped.
    if (got <= 0) {
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t end = 0;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::lock_guard lock(mutex_);
      lines_.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
      changed_.notify_all();
    }
  }
  ::close(descriptor);
  const std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

bool ServerProcess::waitForLine(const std::regex& pattern, std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  // Each call starts at the oldest line, so output from before it counts too; later wake-ups test
  // just the new lines.
  std::size_t checked = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (; checked < lines_.size(); ++checked) {
      if (std::regex_search(lines_[checked], pattern)) {
        return true;
      }
    }
    if (ended_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      return false;
    }
  }
}

std::vector<std::string> ServerProcess::lines() {
  const std::lock_guard lock(mutex_);
  return lines_;
}

int ServerProcess::reap() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // From here kill() does nothing and stop() returns -1, so a pid that the system has reused gets
  // no signal.
  pid_ = -1;
  if (reader_.joinable()) {
    reader_.join();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServerProcess::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reap();
  }
}

int ServerProcess::stop() {
  if (pid_ <= 0) {
    return -1;
  }
  ::kill(pid_, SIGTERM);
  return reap();
}
