/*
 * Writes lines through C stdio by explicit length, so the text needs no terminating zero, and
 * flushes after each one.
 */
#include "console.h"

#include <cstdio>
#include <cstdlib>

void printLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void reportFailure(std::initializer_list<std::string_view> lines) {
  std::fflush(stdout);
  for (std::string_view line : lines) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  std::exit(1);
}
