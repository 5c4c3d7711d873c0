#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int status = -1;  // the exit status, or -1 when the process did not exit normally
};

// Where the process's standard output goes.
enum class OutputTarget {
  Collected,   // a pipe that the test reads: ProcessResult::out
  FullDevice,  // /dev/full, where every write fails
  Closed,      // no standard output at all
  BrokenPipe,  // a pipe whose reading end is already closed
};

// Runs `program` with `arguments` in `directory`, with no standard input, and
// collects standard error, standard output (unless sent elsewhere) and the
// exit status.
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory, OutputTarget output = OutputTarget::Collected);

}  // namespace testing_support
