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

// Runs `program` with `arguments` in `directory`, with no standard input, and
// collects both output streams and the exit status.
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory);

}  // namespace testing_support
