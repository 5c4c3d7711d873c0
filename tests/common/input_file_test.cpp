#include "input_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/object_file_writer.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

TEST(InputFileTest, MissingFileOrDirectoryStaysClosed) {
  TempDir dir;
  InputFile file;
  file.openBinary((dir / "missing").string());
  EXPECT_FALSE(file.isOpen());
  file.openBinary(dir.path().string());
  EXPECT_FALSE(file.isOpen());
  file.openBinary("");
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(file.atEnd());
}

TEST(InputFileTest, ReadWritesEndMarkerOnlyOnceNothingIsLeft) {
  TempDir dir;
  writeFile(dir / "f", "abc");
  InputFile file;
  file.openBinary((dir / "f").string());
  ASSERT_TRUE(file.isOpen());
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
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[1], 0x00);
  EXPECT_EQ(buffer[2], 'y');
  EXPECT_EQ(buffer[3], 'z');
}

TEST(InputFileTest, AtEndLooksAheadWithoutConsuming) {
  TempDir dir;
  writeFile(dir / "f", "ab");
  InputFile file;
  file.openBinary((dir / "f").string());
  std::uint8_t buffer[2] = {};
  EXPECT_FALSE(file.atEnd());
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.read(buffer, 2), 2u);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(buffer[1], 'b');
  EXPECT_TRUE(file.atEnd());
}

TEST(InputFileTest, ReopeningStartsTheNewFileAtItsFirstByte) {
  TempDir dir;
  writeFile(dir / "one", "1");
  writeFile(dir / "two", "22");
  InputFile file;
  file.openBinary((dir / "one").string());
  std::uint8_t buffer[2] = {};
  file.read(buffer, 2);
  ASSERT_TRUE(file.atEnd());

  file.openBinary((dir / "two").string());
  ASSERT_TRUE(file.isOpen());
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.read(buffer, 2), 2u);
  EXPECT_EQ(buffer[0], '2');

  file.close();
  EXPECT_FALSE(file.isOpen());
}

TEST(InputFileDeathTest, ReadWithoutAnOpenFileEndsTheProcess) {
  InputFile file;
  std::uint8_t buffer[4];
  EXPECT_EXIT(file.read(buffer, 4), ::testing::ExitedWithCode(1), "^Error reading from input file.\n$");
}

struct LineCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;  // lines read until the file is exhausted
};

TEST(InputFileTest, ReadLineSplitsLikeTheMapReader) {
  const std::string long254(254, 'x');
  const std::string long300(300, 'y');
  const LineCase cases[] = {
      {"LF lines", "0\nstart\n", {"0", "start"}},
      {"CR LF lines", "0\r\nstart\r\n", {"0", "start"}},
      {"no final line feed", "a\nb", {"a", "b"}},
      {"lone CR is kept", "a\rb\n\r", {"a\rb", "\r"}},
      {"empty lines", "\n\nx\n", {"", "", "x"}},
      {"254 characters then the line end", long254 + "\nz\n", {long254, "", "z"}},
      {"300 characters are split", long300 + "\n", {long300.substr(0, 254), long300.substr(254)}},
      {"CR LF after 253 characters", std::string(253, 'c') + "\r\nq", {std::string(253, 'c'), "q"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "f", c.content);
    InputFile file;
    file.openText((dir / "f").string());
    std::vector<std::string> lines;
    std::string line;
    while (!file.atEnd()) {
      file.readLine(line);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
