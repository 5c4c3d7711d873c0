/*
 * Checks how InputFile opens, reads, looks ahead and splits lines. Two plain tests cover a file
 * that was never opened or could not be. The parameterized tests go through a fixture whose open()
 * fills one InputFile from disk or from memory, so both origins must give the same bytes, the same
 * end and the same position. One object is reopened within a test, so state left over from the
 * previous input would show.
 */
#include "input_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/input_source.h"
#include "support/object_file_writer.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

TEST(InputFileTest, MissingFileOrDirectoryStaysClosed) {
  TempDir dir;
  InputFile file;
  file.openBinary((dir / "missing").string());
  EXPECT_FALSE(file.isOpen());
  file.openBinary(dir.path().string());
  EXPECT_FALSE(file.isOpen());
  file.openBinary("");
  EXPECT_FALSE(file.isOpen());
  // A closed file counts as being at its end, so a loop on atEnd() stops at once when opening
  // failed.
  EXPECT_TRUE(file.atEnd());
}

TEST(InputFileTest, ReadingWithoutAnOpenFileLeavesTheDestinationAlone) {
  InputFile file;
  std::uint8_t buffer[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(file.read(buffer, 4), 0u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "wxyz");
  std::string line = "old";
  file.readLine(line);
  // Unlike read, readLine does change its destination here: the old text is cleared, so a caller
  // never takes it for a new line.
  EXPECT_EQ(line, "");
}

// Every test below reads its bytes both from a file and from memory.
class InputFileOriginTest : public ::testing::TestWithParam<InputOrigin> {
 protected:
  // Can be called repeatedly in one test: it returns the same file_ each time, so references from
  // earlier calls then refer to the new input.
  InputFile& open(std::string_view bytes) {
    source_.open(file_, bytes, GetParam());
    EXPECT_TRUE(file_.isOpen());
    return file_;
  }

  InputSource source_;
  InputFile file_;
};

TEST_P(InputFileOriginTest, ReadWritesEndMarkerOnlyOnceNothingIsLeft) {
  InputFile& file = open("abc");
  EXPECT_FALSE(file.atEnd());

  std::uint8_t buffer[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(file.read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "abyz");
  EXPECT_FALSE(file.atEnd());

  // A short read copies what is there and leaves the rest as it was.
  EXPECT_EQ(file.read(buffer, 4), 1u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "cbyz");
  EXPECT_TRUE(file.atEnd());

  // From now on every read writes the end marker and nothing else.
  EXPECT_EQ(file.read(buffer, 4), 0u);
  // The marker takes two bytes, 0xFF and 0x00, although read returns 0, so the buffer needs room
  // for both.
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[1], 0x00);
  EXPECT_EQ(buffer[2], 'y');
  EXPECT_EQ(buffer[3], 'z');
}

TEST_P(InputFileOriginTest, AtEndLooksAheadWithoutConsuming) {
  InputFile& file = open("ab");
  std::uint8_t buffer[2] = {};
  EXPECT_FALSE(file.atEnd());
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.read(buffer, 2), 2u);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(buffer[1], 'b');
  EXPECT_TRUE(file.atEnd());
}

TEST_P(InputFileOriginTest, ReopeningStartsTheNewFileAtItsFirstByte) {
  InputFile& file = open("1");
  std::uint8_t buffer[2] = {};
  file.read(buffer, 2);
  // The first input must be used up here, or the check after reopening could not show that the end
  // state is reset.
  ASSERT_TRUE(file.atEnd());

  open("22");
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.read(buffer, 2), 2u);
  EXPECT_EQ(buffer[0], '2');

  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(file.atEnd());
}

TEST_P(InputFileOriginTest, MovingHandsOverThePosition) {
  InputFile& file = open("xyz");
  std::uint8_t buffer[1] = {};
  file.read(buffer, 1);
  InputFile moved = std::move(file);
  // The moved-from file must report closed, since the stream and its position now belong to the
  // new object: 'x' is consumed, so 'y' comes next.
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(moved.read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 'y');
}

struct LineCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;  // lines read until the file is exhausted
};

TEST_P(InputFileOriginTest, ReadLineSplitsLikeTheMapReader) {
  // A line holds at most 254 characters. With exactly 254, the line feed stays unread and gives an
  // empty line next; 300 characters come back as 254 and 46.
  const std::string long254(254, 'x');
  const std::string long300(300, 'y');
  const LineCase cases[] = {
      {"LF lines", "0\nstart\n", {"0", "start"}},
      {"CR LF lines", "0\r\nstart\r\n", {"0", "start"}},
      {"no final line feed", "a\nb", {"a", "b"}},
      {"lone CR is kept", "a\rb\n\r", {"a\rb", "\r"}},
      {"CR at the very end", "a\r", {"a\r"}},
      {"empty lines", "\n\nx\n", {"", "", "x"}},
      {"254 characters then the line end", long254 + "\nz\n", {long254, "", "z"}},
      {"300 characters are split", long300 + "\n", {long300.substr(0, 254), long300.substr(254)}},
      {"CR LF after 253 characters", std::string(253, 'c') + "\r\nq", {std::string(253, 'c'), "q"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    InputFile& file = open(c.content);
    std::vector<std::string> lines;
    std::string line;
    while (!file.atEnd()) {
      file.readLine(line);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Origins, InputFileOriginTest, ::testing::Values(InputOrigin::File, InputOrigin::Memory),
                         OriginName());

}  // namespace
