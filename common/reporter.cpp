#include "reporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void holdIfClosed(int descriptor) {
  if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
    // open() takes the lowest free descriptor: this one.
    const int held = ::open("/dev/null", O_RDONLY);
    if (held != -1 && held != descriptor) {
      ::close(held);
    }
  }
}

void writeLine(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// Flushes std::cout (which writes through stdout's buffer) and then stdout.
void flushStandardOutput() {
  std::cout.flush();
  std::fflush(stdout);
}

}  // namespace

void prepareStandardStreams() {
  holdIfClosed(STDOUT_FILENO);
  holdIfClosed(STDERR_FILENO);
  std::signal(SIGPIPE, SIG_IGN);
}

void printText(std::string_view text) {
  std::cout.flush();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void printLine(std::string_view text) {
  std::cout.flush();
  writeLine(stdout, text);
}

void printErrorLine(std::string_view text) {
  flushStandardOutput();
  writeLine(stderr, text);
}

void reportFailure(const Failure& failure) { std::exit(failedRun(failure)); }

int failedRun(const Failure& failure) {
  flushStandardOutput();
  for (const std::string& line : failure.lines) {
    writeLine(stderr, line);
  }
  return 1;
}

void reportFailure(std::initializer_list<std::string_view> lines) {
  Failure failure;
  for (std::string_view line : lines) {
    failure.lines.emplace_back(line);
  }
  reportFailure(failure);
}

int finishRun(std::string_view toolName) {
  flushStandardOutput();
  if (!std::ferror(stdout) && !std::cout.bad()) {
    return 0;
  }
  // The reason is not told: a failed write discards the buffer, so by now
  // errno belongs to whatever ran after it.
  writeLine(stderr, std::string(toolName) + ": error: cannot write to standard output");
  return 1;
}
