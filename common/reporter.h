#pragma once

// The tools' one way to report. Only a tool's main layer calls these; the
// libraries return a Failure and write to the streams they are handed.
//
// Every line ends with a newline and a flush of its stream, and standard
// output is flushed before anything goes to standard error, so the two
// streams interleave in the order in which lines are written.

#include <initializer_list>
#include <string_view>

#include "failure.h"

// Called first by every tool. A standard output or error that the tool was
// started without is held open on /dev/null for reading only: no file that
// the tool opens takes its place, and writing to it still fails. A closed pipe
// makes a write fail instead of ending the process, so finishRun reports it.
void prepareStandardStreams();

// Writes `text` to standard output and flushes it.
void printText(std::string_view text);
// Writes `text` and a newline to standard output and flushes it.
void printLine(std::string_view text);
// Writes `text` and a newline to standard error, after flushing standard output.
void printErrorLine(std::string_view text);

// Writes the failure's lines to standard error and ends the process with
// exit status 1.
[[noreturn]] void reportFailure(const Failure& failure);
// The exit status of a run that failed: writes the failure's lines to
// standard error, as reportFailure does, and returns 1.
[[nodiscard]] int failedRun(const Failure& failure);
[[noreturn]] void reportFailure(std::initializer_list<std::string_view> lines);

// The exit status of a run that got to its end: flushes standard output and
// returns 0 when everything written to it (by printLine or through std::cout)
// arrived; otherwise writes "TOOL: error: cannot write to standard output" to
// standard error and returns 1.
[[nodiscard]] int finishRun(std::string_view toolName);
