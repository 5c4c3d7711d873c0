/*
 * Checks that a result file is read whole, byte for byte, within a size limit, and that each
 * refusal is one line starting with the path.
 */
#include "result_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(ResultFileTest, ReadsTheWholeFileUpToTheLimit) {
  const TempDir dir;
  const std::string path = (dir / "r.json").string();
  // The length is given because the text contains a zero byte, where a plain C string would end.
  const std::string text("{\"a\":1}\n\0\xff", 10);
  std::ofstream(path, std::ios::binary) << text;

  // The limit equals the file's size, so it is inclusive.
  const Result<std::string> read = readResultFile(path, text.size(), "a result");
  ASSERT_TRUE(read.ok()) << read.failure().lines.front();
  EXPECT_EQ(read.value(), text);

  // Growing the file to 3145729 bytes puts it one over the limit of 3 MiB.
  std::filesystem::resize_file(path, (3u << 20) + 1);
  const Result<std::string> large = readResultFile(path, 3u << 20, "a tournament result");
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.failure().lines, std::vector<std::string>{path + ": error: is larger than 3 MiB, too large for a tournament result"});
}

TEST(ResultFileTest, ADirectoryOrAMissingFileIsNamedInItsLine) {
  const TempDir dir;
  const std::string directory = dir.path().string();
  const std::string missing = (dir / "missing.json").string();
  EXPECT_EQ(readResultFile(directory, 1000, "a result").failure().lines,
            std::vector<std::string>{directory + ": error: is a directory, not a result"});
  EXPECT_EQ(readResultFile(missing, 1000, "a result").failure().lines,
            std::vector<std::string>{missing + ": error: cannot open: No such file or directory"});
}

}  // namespace
