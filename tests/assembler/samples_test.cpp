#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Every sample program assembles without an error or a warning.
TEST(AssemblerSamples, EverySampleAssemblesCleanly) {
  TempDir dir;
  std::vector<std::string> assembled;
  for (const auto& entry : fs::directory_iterator(ZUN_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".red") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    const ProcessResult result = runProcess(ZUNASM_PATH, {entry.path().string(), name}, dir.path());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::exists(dir / (name + ".obj")));
    EXPECT_TRUE(fs::exists(dir / (name + ".map")));
    assembled.push_back(name);
  }
  std::sort(assembled.begin(), assembled.end());
  EXPECT_EQ(assembled, (std::vector<std::string>{"bomber", "factorial", "runner", "scanner", "sitter", "splitter"}));
}

}  // namespace
