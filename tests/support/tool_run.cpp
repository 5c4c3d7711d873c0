/*
 * Checks a tool's run with EXPECT macros, which do not stop at a mismatch, so one failing run
 * shows its output, errors and status together.
 */
#include "support/tool_run.h"

#include <gtest/gtest.h>

namespace testing_support {

void expectRun(const std::filesystem::path& tool, const std::vector<std::string>& arguments,
               const std::filesystem::path& directory, const Expected& expected, OutputTarget output) {
  const ProcessResult result = runProcess(tool, arguments, directory, output);
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.err, expected.err);
  EXPECT_EQ(result.status, expected.status);
}

}  // namespace testing_support
