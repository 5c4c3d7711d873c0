// The listing as a library: files read from memory, text written to the
// stream it is handed, failures returned.

#include "listing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/expected_lines.h"
#include "support/input_source.h"
#include "support/object_file_writer.h"

namespace {

using namespace testing_support;
using namespace std::string_literals;

// Keeps the returned failure and the written text together, so a test can check that one comes
// without the other.
struct Listed {
  std::optional<Failure> failure;
  std::string out;
};

Listed list(const std::string& objectBytes, const std::optional<std::string>& mapBytes) {
  InputSource source;
  InputFile object;
  source.open(object, objectBytes, InputOrigin::Memory);
  InputFile mapFile;
  if (mapBytes) {
    // An empty string is opened as an empty map, while nullopt leaves the file unopened, as when
    // there is no map. The cases below depend on the difference.
    source.open(mapFile, *mapBytes, InputOrigin::Memory);
  }
  // The map takes over the input file, so the file has to be opened before this line.
  MapFile map(std::move(mapFile));
  std::ostringstream out;
  Listed listed;
  listed.failure = listObject(out, object, "prog.obj", map, 100);
  listed.out = out.str();
  return listed;
}

// The s suffix keeps the zero bytes; a plain literal would end at the first of them.
const std::string kProgram = fileStart(200) + "\x01\0\0\0\0\0\0\x0F"s + "\xC7\0\0\x08\0\0\x20\x13"s;

TEST(ListingTest, WritesToTheStreamItIsHanded) {
  const Listed listed = list(kProgram, mapFileBytes(200, "1\nnext\n"));
  EXPECT_FALSE(listed.failure.has_value());
  EXPECT_EQ(listed.out, kHeaderLine + "Compiled for Core Size:  200\n" + kRuleLine +
                            "Encoded Program Instructions: \n"
                            "Line:   Instruction:               Label:\n"
                            " 100:   MOV.I   $    0, $    1     \n"
                            " 101:   ADD.AB  #    4, $   -1     next \n" +
                            kRuleLine);
}

TEST(ListingTest, FailuresAreReturnedBeforeAnythingIsWritten) {
  // Each row breaks one check. Cutting kProgram at 33 bytes leaves the header whole but takes the
  // last two bytes of the core size that follows it.
  const struct {
    const char* name;
    std::string object;
    std::optional<std::string> map;
    std::string firstLine;
  } cases[] = {
      {"object header", "", std::nullopt, "Error: Object file is \xFF."},
      {"map header", kProgram, "", "Error: Map file is \xFF."},
      {"object core size", kProgram.substr(0, 33), std::nullopt, "Error: Object file prog.obj ends before its core size."},
      {"map core size", kProgram, fileStart(201), "Core Size of Map file and Object file do not match!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Listed listed = list(c.object, c.map);
    // Must stop here when there is no failure, because the next line reads its first line.
    ASSERT_TRUE(listed.failure.has_value());
    EXPECT_EQ(listed.failure->lines.front(), c.firstLine);
    EXPECT_EQ(listed.out, "");
  }
}

}  // namespace
