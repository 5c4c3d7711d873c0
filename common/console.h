#pragma once

#include <initializer_list>
#include <string_view>

// Console output shared by the tools. Every line ends with a newline and a
// flush of its stream, so standard output and standard error interleave in
// the order in which lines are written.

// Writes text and a newline to standard output, then flushes it.
void printLine(std::string_view text);

// Flushes standard output, writes each line to standard error and ends the
// process with exit status 1.
[[noreturn]] void reportFailure(std::initializer_list<std::string_view> lines);
