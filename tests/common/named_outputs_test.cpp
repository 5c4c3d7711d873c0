// The outputs that options name: refused before anything is written when two
// options or an input share a path, and published together once finished.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pending_output.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using Opened = Result<std::vector<std::optional<PendingOutput>>>;

// A default-constructed directory iterator is the end, so the distance is the number of entries.
// The tests use it to notice temporary files left behind.
std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// The third value of a NamedOutput is the one input which that output may write over. In the first
// case --json also names an input without that permission, yet the reported fault is the path
// shared with -o, so clashes between outputs are found before clashes with inputs.
TEST(NamedOutputsTest, RefusesASharedPathBeforeOpeningAny) {
  const TempDir dir;
  const std::string input = (dir / "in.red").string();
  const std::string results = (dir / "r.json").string();
  std::ofstream(input) << "DAT 0\n";
  std::ofstream(results) << "{}\n";

  const struct {
    std::vector<NamedOutput> outputs;
    std::string line;
  } cases[] = {
      {{{"--json", results}, {"--csv", (dir / "a").string()}, {"-o", results}},
       "Tool: error: -o: " + results + " is also given to --json"},
      {{{"--json", (dir / "b").string()}, {"--csv", input}}, "Tool: error: --csv: " + input + " is also an input; name another file"},
      // Only the output that may be the input is let through.
      {{{"--json", results, results}, {"--csv", results + "x"}, {"-o", input, results}},
       "Tool: error: -o: " + input + " is also an input; name another file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Opened opened = openNamedOutputs("Tool", c.outputs, {input, results});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.failure().lines, std::vector<std::string>{c.line});
    EXPECT_EQ(entries(dir.path()), 2u);  // no temporary file is left
  }
  // The refused calls must also leave the existing file's content alone.
  EXPECT_EQ(readFile(results), "{}\n");
}

TEST(NamedOutputsTest, OpensWhatIsAskedForAndPublishesItFinished) {
  const TempDir dir;
  const std::string results = (dir / "r.json").string();
  const std::string rows = (dir / "r.csv").string();
  std::ofstream(results) << "old\n";

  // A resumed run writes its results back to their file.
  Opened opened = openNamedOutputs("Tool", {{"--json", results, results}, {"--csv", ""}, {"-o", rows}}, {results});
  ASSERT_TRUE(opened.ok()) << opened.failure().lines.front();
  std::vector<std::optional<PendingOutput>>& files = opened.value();
  // There is one slot for each output asked for, in the same order. An empty path leaves its slot
  // empty, so the caller can still go by position.
  ASSERT_EQ(files.size(), 3u);
  ASSERT_TRUE(files[0] && files[2]);
  EXPECT_FALSE(files[1]);
  files[0]->write("new\n");
  files[2]->write("a,b\n");
  // What is written stays out of sight until finishOutputs: the old results can still be read, and
  // the new file does not exist yet.
  EXPECT_EQ(readFile(results), "old\n");
  EXPECT_FALSE(std::filesystem::exists(rows));

  // A false result means that no failure occurred. Empty slots may be passed along with the open
  // ones.
  EXPECT_FALSE(finishOutputs({&files[0], &files[1], &files[2]}));
  EXPECT_EQ(readFile(results), "new\n");
  EXPECT_EQ(readFile(rows), "a,b\n");
  // Only r.json and r.csv remain, so publishing left no temporary file.
  EXPECT_EQ(entries(dir.path()), 2u);
}

// The first output can be created but the second lies in a folder that does not exist. The failure
// must undo the first as well, which the final count of 0 entries shows.
TEST(NamedOutputsTest, AnOutputThatCannotBeCreatedIsReportedByItsPath) {
  const TempDir dir;
  const std::string missing = (dir / "no" / "r.json").string();
  const Opened opened = openNamedOutputs("Tool", {{"--csv", (dir / "r.csv").string()}, {"--json", missing}}, {});
  ASSERT_FALSE(opened.ok());
  ASSERT_EQ(opened.failure().lines.size(), 1u);
  EXPECT_EQ(opened.failure().lines[0].rfind(missing + ": error: cannot write: ", 0), 0u) << opened.failure().lines[0];
  EXPECT_EQ(entries(dir.path()), 0u);
}

}  // namespace
