// End-to-end tests: the built Zunlis runs on files written here, and its
// whole standard output, standard error and exit status are compared.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "object_file.h"
#include "support/expected_lines.h"
#include "support/object_file_writer.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;
using namespace std::string_literals;

// The closing lines that the wrong-header errors for object and map files have in common.
const std::string kBadHeaderEnd = wrongHeaderEnd("Zunlis");
const std::string kCoreSizeMismatch =
    "Core Size of Map file and Object file do not match!\n"
    "Please recompile your RedCode.\n";

// Lines 1 to 5 of a listing at core size 200.
const std::string kHead200 = kHeaderLine +
                             "Compiled for Core Size:  200\n" + kRuleLine +
                             "Encoded Program Instructions: \n"
                             "Line:   Instruction:               Label:\n";

// Four records at core size 200 and their text forms.
const std::string kProgram = fileStart(200) + "\x01\0\0\0\0\0\0\x0F"s + "\xC7\0\0\x08\0\0\x20\x13"s +
                             "\0\0\0\x8C\x01\0\0\x22"s + "\0\0\0\0\0\0\x24\x05"s;
// Holds neither address nor label, so the tests can put their own address before a text and their
// own labels after it.
const std::string kTexts[4] = {
    "   MOV.I   $    0, $    1",
    "   ADD.AB  #    4, $   -1",
    "   JMP.B   $   -2, $    0",
    "   DAT.F   #    0, #    0",
};
// Entries are pairs of lines, a record number and then its label. Record 0 is named twice and gets
// both labels; records 1 and 3 get none.
const std::string kWorkedMap = mapFileBytes(200, "0\nstart\n0\nloop\n2\nback\n");

// The object and map always have the names prog.obj and prog.map, and the tool is given "prog" and
// adds the suffixes itself. Each test has its own directory, but cases in one loop share it, so
// they must rewrite or remove what the case before them left.
class ZunlisTest : public ::testing::Test {
 protected:
  void writeObject(const std::string& bytes) { writeFile(dir_ / "prog.obj", bytes); }
  void writeMap(const std::string& bytes) { writeFile(dir_ / "prog.map", bytes); }
  // For tests that check only parts of the output; the others use expectRun with the full text.
  ProcessResult run(const std::vector<std::string>& arguments) {
    return runProcess(ZUNLIS_PATH, arguments, dir_.path());
  }
  void expectRun(const std::vector<std::string>& arguments, const Expected& expected) {
    // The qualified name is needed because this method hides the free function of the same name.
    testing_support::expectRun(ZUNLIS_PATH, arguments, dir_.path(), expected);
  }

  TempDir dir_;
};


TEST_F(ZunlisTest, WorkedExample) {
  writeObject(kProgram);
  writeMap(kWorkedMap);
  // Guards the literals: 35 bytes up to the core size plus four records of 8 make 67. A lost zero
  // byte would shift the records after it.
  ASSERT_EQ(kProgram.size(), 67u);
  const std::string listing = kHeaderLine +
                              "Compiled for Core Size:  200\n" + kRuleLine +
                              "Encoded Program Instructions: \n"
                              "Line:   Instruction:               Label:\n"
                              " 100:   MOV.I   $    0, $    1     start loop \n"
                              " 101:   ADD.AB  #    4, $   -1     \n"
                              " 102:   JMP.B   $   -2, $    0     back \n"
                              " 103:   DAT.F   #    0, #    0     \n" +
                              kRuleLine;
  expectRun({"prog", "100"}, {listing, "", 0});
}

TEST_F(ZunlisTest, WorkedExampleWithoutMapFile) {
  writeObject(kProgram);
  const std::string listing = "File \"prog.map\" not found.\n" + kHead200 +
                              " 198:   MOV.I   $    0, $    1     \n"
                              " 199:   ADD.AB  #    4, $   -1     \n"
                              "   0:   JMP.B   $   -2, $    0     \n"
                              "   1:   DAT.F   #    0, #    0     \n" +
                              kRuleLine;
  // Addresses go round at the core size: 198, 199, 0, 1. A missing map is no failure, so the
  // notice goes to standard output, the status is 0 and the label column stays empty.
  expectRun({"prog", "198"}, {listing, "", 0});
}

struct StartCase {
  std::vector<std::string> arguments;
  const char* firstAddress;
};

TEST_F(ZunlisTest, StartAddress) {
  // This word is the one whose text is kTexts[0], so the rows differ only in the address.
  writeObject(fileStart(200) + recordBytes(Instruction{0x01, 0x0F000000}));
  writeMap(fileStart(200));
  // The number is read from the front as far as it goes: white space and a sign are accepted,
  // letters after the digits are dropped, and text without digits counts as 0. The result is then
  // reduced by the core size, so 200 becomes 0.
  const StartCase cases[] = {
      {{"prog"}, "   0"},
      {{"prog", "100"}, " 100"},
      {{"prog", "199"}, " 199"},
      {{"prog", "200"}, "   0"},
      {{"prog", "-1"}, "  95"},  // 4294967295 modulo 200
      {{"prog", "abc"}, "   0"},
      {{"prog", " +7x"}, "   7"},
      {{"prog", "100", "x"}, "   0"},  // a start address only as the second of two arguments
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    expectRun(c.arguments, {kHead200 + c.firstAddress + ":" + kTexts[0] + "     \n" + kRuleLine, "", 0});
  }
}

struct HeaderBlockCase {
  std::uint32_t coreSize;
  const char* coreSizeLine;
  const char* headingLine;
};

TEST_F(ZunlisTest, HeaderBlockFollowsTheCoreSizeDigits) {
  // The number columns are one wider than the digits of the core size, or 1 wide for core size 0.
  // From three digits on, this puts "Label:" right above the labels: 12345 gives width 6, which
  // moves "Line:" two places to the right and makes each of the two operands two wider than at
  // width 4.
  const HeaderBlockCase cases[] = {
      {0, "Compiled for Core Size: 0", "Line:   Instruction:         Label:"},
      {9, "Compiled for Core Size:  9", "Line:   Instruction:           Label:"},
      {100, "Compiled for Core Size:  100", "Line:   Instruction:               Label:"},
      {12345, "Compiled for Core Size:  12345", "  Line:   Instruction:                   Label:"},
      {0xFFFFFFFFu, "Compiled for Core Size:  4294967295",
       "       Line:   Instruction:                             Label:"},
  };
  for (const HeaderBlockCase& c : cases) {
    SCOPED_TRACE(c.coreSize);
    // With no records after the core size, the listing still has its headings and the closing
    // rule.
    writeObject(fileStart(c.coreSize));
    writeMap(fileStart(c.coreSize));
    const std::string listing = kHeaderLine + c.coreSizeLine + "\n" + kRuleLine +
                                "Encoded Program Instructions: \n" + c.headingLine + "\n" + kRuleLine;
    expectRun({"prog"}, {listing, "", 0});
  }
}

TEST_F(ZunlisTest, RecordLinesOfAFiveDigitCoreSize) {
  // The operands lie on both sides of the middle: 12344 is one below the core size and shows as
  // -1, while 6172 is half of 12345 rounded down and stays positive.
  writeObject(fileStart(12345) + recordBytes(Instruction{0x01, 0x0F000000}) +
              recordBytes(word(Opcode::JMP, AddressMode::Direct, 12344, AddressMode::Immediate, 6172)));
  writeMap(mapFileBytes(12345, "1\nback\n"));
  const std::string listing = kHeaderLine +
                              "Compiled for Core Size:  12345\n" + kRuleLine +
                              "Encoded Program Instructions: \n"
                              "  Line:   Instruction:                   Label:\n"
                              "     0:   MOV.I   $      0, $      1     \n"
                              "     1:   JMP.F   $     -1, #   6172     back \n" +
                              kRuleLine;
  expectRun({"prog"}, {listing, "", 0});
}

TEST_F(ZunlisTest, CoreSizeZeroShowsAddressesAndFieldsUnreduced) {
  writeObject(fileStart(0) + recordBytes(Instruction{0x01, 0x0F000000}) +
              recordBytes(word(Opcode::DAT, AddressMode::Immediate, 7, AddressMode::Immediate, 33554431)));
  writeMap(fileStart(0));
  const std::string listing = kHeaderLine +
                              "Compiled for Core Size: 0\n" + kRuleLine +
                              "Encoded Program Instructions: \n"
                              "Line:   Instruction:         Label:\n"
                              "4294967295:   MOV.I   $ 0, $ 1     \n"
                              "0:   DAT.F   # 7, # 33554431     \n" +
                              kRuleLine;
  // With core size 0 there is nothing to reduce by, so -1 stays 4294967295. The next address
  // passes the end of 32 bits and becomes 0. Fields print as stored, up to the largest, 33554431.
  expectRun({"prog", "-1"}, {listing, "", 0});
}

TEST_F(ZunlisTest, LastRecordShorterThanEightBytes) {
  // The missing bytes of a short last record are those of the record before
  // it, or zero when it is the only one.
  writeMap(fileStart(200));
  // Keeps the 35 bytes before the records and the whole first record, then adds three bytes of a
  // second. The other five bytes come from the first record, so the result is again MOV.I, with
  // B-field 5 in place of 1.
  writeObject(kProgram.substr(0, 35 + 8) + "\x05\0\0"s);
  expectRun({"prog"}, {kHead200 + "   0:" + kTexts[0] + "     \n" + "   1:   MOV.I   $    0, $    5     \n" + kRuleLine, "", 0});

  // With no earlier record the seven missing bytes are zero, which gives opcode 0 with the
  // nameless modifier 0, and the 7 becomes the B-field.
  writeObject(fileStart(200) + "\x07");
  expectRun({"prog"}, {kHead200 + "   0:   DAT.??  $    0, $    7     \n" + kRuleLine, "", 0});
}

TEST_F(ZunlisTest, ThousandRecordsAreAllListed) {
  std::vector<Instruction> program;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    // The A-field follows the address, as both go round every 200 records. The last record, number
    // 999, is at address 199 and so shows its A-field as -1.
    program.push_back(word(Opcode::MOV, AddressMode::Direct, i % 200, AddressMode::Direct, 1, Modifier::I));
  }
  writeObject(objectFileBytes(program, 200));
  writeMap(mapFileBytes(200, "999\nlast\n"));
  const ProcessResult result = run({"prog"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  ASSERT_TRUE(result.out.starts_with(kHead200 + "   0:   MOV.I   $    0, $    1     \n"));
  EXPECT_TRUE(result.out.ends_with(" 199:   MOV.I   $   -1, $    1     last \n" + kRuleLine));
  // The 1000 record lines, the five lines of the head and the closing rule.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1006);
}

struct LabelCase {
  const char* name;
  std::string entries;    // the map file after its header and core size
  std::string labels[4];  // what ends each of the four record lines
};

TEST_F(ZunlisTest, Labels) {
  // One read takes at most 254 characters, line feed included. A label of 253 still fits together
  // with its line feed; one of 254 leaves the line feed for the next read.
  const std::string a254(254, 'a');
  const std::string b253(253, 'b');
  // Entries are matched in step with the records. One with a higher number waits for its record,
  // but one whose record has passed is never matched and holds back those behind it: after "two"
  // on record 2, the entry for record 1 also costs record 3 its label. In the row of 300
  // characters, the left-over 46 name record 0 with the label "1"; then "one" counts as 0 and
  // takes "2" as its label, which gives " 1 2 ".
  const LabelCase cases[] = {
      {"worked example", "0\nstart\n0\nloop\n2\nback\n", {"start loop ", "", "back ", ""}},
      {"CR LF line ends", "0\r\nstart\r\n0\r\nloop\r\n2\r\nback\r\n", {"start loop ", "", "back ", ""}},
      {"lone CR kept", "1\nlo\rop\n", {"", "lo\rop ", "", ""}},
      {"no entries", "", {"", "", "", ""}},
      {"three labels on one record", "0\na\n0\nb\n0\nc\n", {"a b c ", "", "", ""}},
      {"entry out of order ends the labels", "2\ntwo\n1\none\n3\nthree\n", {"", "", "two ", ""}},
      {"negative number ends the labels", "-1\nneg\n0\nzero\n", {"", "", "", ""}},
      {"digits then letters", "2abc\nx\n", {"", "", "x ", ""}},
      {"letters only name record 0", "abc\nx\n", {"x ", "", "", ""}},
      {"a space only names record 0", " \nx\n", {"x ", "", "", ""}},
      {"white space and plus sign", " \t+1\nx\n", {"", "x ", "", ""}},
      {"empty number line ends the labels", "0\na\n\n1\nb\n", {"a ", "", "", ""}},
      {"empty label", "1\n\n2\nb\n", {"", " ", "b ", ""}},
      {"number line without a label", "0\na\n1\n", {"a ", "", "", ""}},
      {"no line feed at the end", "0\na\n2\nb", {"a ", "", "b ", ""}},
      {"entry beyond the last record", "1\none\n4\nfour\n", {"", "one ", "", ""}},
      {"label of 253 characters", "0\n" + b253 + "\n1\none\n", {b253 + " ", "one ", "", ""}},
      // Its line feed is then read as an empty number line.
      {"label of 254 characters", "0\n" + a254 + "\n1\none\n", {a254 + " ", "", "", ""}},
      // The remaining 46 characters are read as a number line naming record
      // 0, so the following lines are read one out of step.
      {"label of 300 characters", "0\n" + a254 + std::string(46, 'a') + "\n1\none\n2\ntwo\n",
       {a254 + " 1 2 ", "", "", ""}},
      {"zero byte ends the line's text", "0\nab\0cd\n1\none\n"s, {"ab ", "one ", "", ""}},
  };
  // The object stays the same for the whole table; only the map is rewritten.
  writeObject(kProgram);
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeMap(mapFileBytes(200, c.entries));
    std::string listing = kHead200;
    for (int i = 0; i < 4; ++i) {
      // Five spaces separate the text from the labels, and they are there even when a record has
      // none. Each label brings its own trailing space.
      listing += "   " + std::to_string(i) + ":" + kTexts[i] + "     " + c.labels[i] + "\n";
    }
    expectRun({"prog"}, {listing + kRuleLine, "", 0});
  }
}

// An empty string in object or map makes an empty file, which fails in another way than a file
// that is not there.
struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::string> object;  // none: no object file
  std::optional<std::string> map;     // none: no map file
  std::string out;
  std::string err;
};

TEST_F(ZunlisTest, Failures) {
  // The header text alone, without the core size, used for files that end too early.
  const std::string header = fileStart(200).substr(0, kHeaderSize);
  std::string version008 = fileStart(200);
  // Changes one character and keeps the length, so the core size is still in its place and only
  // the version is wrong.
  version008[kHeaderText.size() - 1] = '8';  // ";RedCode Assembly Version 0.08"
  const std::string mapMissing = "File \"prog.map\" not found.\n";
  // The rows with two faults fix the order of the checks: the object file must open, a missing map
  // is then reported on standard output, and after that come the object header, the map header,
  // the object's core size and the comparison of the two sizes. A map that ends before or inside
  // its core size counts as a mismatch. The last row differs by 2^24, so a comparison of the lower
  // three bytes would miss it.
  const FailureCase cases[] = {
      {"no argument", {}, kProgram, kWorkedMap, "", "Usage: Zunlis.exe <input> <start:0000>\n"},
      {"object file missing", {"prog"}, std::nullopt, kWorkedMap, "",
       "Error loading code.\nFile \"prog.obj\" not found.\n"},
      {"object and map file missing", {"prog"}, std::nullopt, std::nullopt, "",
       "Error loading code.\nFile \"prog.obj\" not found.\n"},
      {"name given with its suffix", {"prog.obj"}, kProgram, kWorkedMap, "",
       "Error loading code.\nFile \"prog.obj.obj\" not found.\n"},
      {"wrong object header, no map file", {"prog"}, version008, std::nullopt, mapMissing,
       "Error: Object file is ;RedCode Assembly Version 0.08.\n" + kBadHeaderEnd},
      {"wrong object and map headers", {"prog"}, version008, version008, "",
       "Error: Object file is ;RedCode Assembly Version 0.08.\n" + kBadHeaderEnd},
      {"empty object file", {"prog"}, "", kWorkedMap, "", "Error: Object file is \xFF.\n" + kBadHeaderEnd},
      {"object file of 20 bytes", {"prog"}, header.substr(0, 20), std::nullopt, mapMissing,
       "Error: Object file is ;RedCode Assembly Ve.\n" + kBadHeaderEnd},
      {"object file ends after its header", {"prog"}, header, kWorkedMap, "",
       "Error: Object file prog.obj ends before its core size.\n"},
      {"object file ends inside its core size", {"prog"}, header + "\xC8\0"s, kWorkedMap, "",
       "Error: Object file prog.obj ends before its core size.\n"},
      {"wrong map header", {"prog"}, kProgram, version008, "",
       "Error: Map file is ;RedCode Assembly Version 0.08.\n" + kBadHeaderEnd},
      {"map header checked before the object's core size", {"prog"}, header, version008, "",
       "Error: Map file is ;RedCode Assembly Version 0.08.\n" + kBadHeaderEnd},
      {"empty map file", {"prog"}, kProgram, "", "", "Error: Map file is \xFF.\n" + kBadHeaderEnd},
      {"map file of 20 bytes", {"prog"}, kProgram, header.substr(0, 20), "",
       "Error: Map file is ;RedCode Assembly Ve.\n" + kBadHeaderEnd},
      {"map file ends after its header", {"prog"}, kProgram, header, "", kCoreSizeMismatch},
      {"map file ends inside its core size", {"prog"}, kProgram, header + "\xC8\0"s, "", kCoreSizeMismatch},
      {"map core size one more", {"prog"}, kProgram, fileStart(201) + "0\nstart\n", "", kCoreSizeMismatch},
      {"map core size differs in the high byte", {"prog"}, kProgram, fileStart(200 + (1u << 24)), "",
       kCoreSizeMismatch},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case wrote, so that a row without a file really runs without it.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(dir_ / "prog.obj");
    std::filesystem::remove(dir_ / "prog.map");
    if (c.object) {
      writeObject(*c.object);
    }
    if (c.map) {
      writeMap(*c.map);
    }
    expectRun(c.arguments, {c.out, c.err, 1});
  }
}

TEST_F(ZunlisTest, DirectoriesAreNotFiles) {
  // A directory can often be opened like a file and fails only when read, so the tool has to treat
  // it as a missing map.
  std::filesystem::create_directory(dir_ / "prog.map");
  writeObject(kProgram);
  const ProcessResult withoutMap = run({"prog"});
  EXPECT_TRUE(withoutMap.out.starts_with("File \"prog.map\" not found.\n" + kHead200));
  EXPECT_EQ(withoutMap.err, "");
  EXPECT_EQ(withoutMap.status, 0);

  // The file must go first, because a directory cannot take a name that is in use. prog.map is
  // still a directory here, but the object is checked first, so no notice about the map is
  // expected.
  std::filesystem::remove(dir_ / "prog.obj");
  std::filesystem::create_directory(dir_ / "prog.obj");
  expectRun({"prog"}, {"", "Error loading code.\nFile \"prog.obj\" not found.\n", 1});
}

TEST_F(ZunlisTest, UnreadableObjectFile) {
  // Root may read a file whatever its permission bits, so the failure could not be brought about.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "every file is readable by root";
  }
  // Written before the permissions are taken away. The directory stays writable, so the file can
  // still be removed at the end.
  writeObject(kProgram);
  ::chmod((dir_ / "prog.obj").c_str(), 0);
  expectRun({"prog"}, {"", "Error loading code.\nFile \"prog.obj\" not found.\n", 1});
}

TEST_F(ZunlisTest, LongInputName) {
  // Longer than any fixed name buffer of 256 bytes.
  const std::filesystem::path directory =
      std::filesystem::path(std::string(120, 'a')) / std::string(120, 'b') / std::string(120, 'c');
  // Each part has 120 characters, which file systems commonly accept for a single name; the length
  // comes from the nesting. With the separators and "prog" the name has 3 * 120 + 2 + 5 = 367
  // characters.
  std::filesystem::create_directories(dir_ / directory);
  const std::string name = (directory / "prog").string();
  writeFile(dir_ / (name + ".obj"), kProgram);
  writeFile(dir_ / (name + ".map"), kWorkedMap);
  const ProcessResult result = run({name, "100"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.ends_with(" 100:   MOV.I   $    0, $    1     start loop \n"
                                   " 101:   ADD.AB  #    4, $   -1     \n"
                                   " 102:   JMP.B   $   -2, $    0     back \n"
                                   " 103:   DAT.F   #    0, #    0     \n" +
                                   kRuleLine));
}

TEST_F(ZunlisTest, RandomRecordsAndMapLines) {
  // Every bit pattern is a word, and any bytes are map lines: the listing
  // has one line per record and nothing goes wrong, whatever the core size.
  std::mt19937 random(20240611);
  std::string records;
  // 16005 bytes make 2000 whole records and a last one of 5 bytes, so 2001 lines are expected. The
  // generator has a fixed seed and its sequence is set by the standard, so a failure can be
  // repeated.
  for (int i = 0; i < 2000 * 8 + 5; ++i) {
    records.push_back(static_cast<char>(random()));
  }
  std::string lines;
  for (int i = 0; i < 6000; ++i) {
    const auto choice = random() % 8;
    // Line feeds and digits are made more frequent than in plain random bytes, so that the map
    // breaks into many short lines and some of them hold record numbers.
    lines.push_back(choice == 0 ? '\n' : choice == 1 ? static_cast<char>('0' + random() % 10)
                                                     : static_cast<char>(random()));
  }
  // Covers core size 0, where nothing is reduced, the smallest sizes, 2^25, which is one more than
  // the largest field, and the largest 32-bit value.
  for (const std::uint32_t coreSize : {0u, 1u, 7u, 200u, 1u << 25, 0xFFFFFFFFu}) {
    SCOPED_TRACE(coreSize);
    writeObject(fileStart(coreSize) + records);
    writeMap(mapFileBytes(coreSize, lines));
    const ProcessResult result = run({"prog", "-5"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The head has five lines and the closing rule is the sixth. The count also shows that no
    // label brings a line feed of its own into the listing.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2001 + 6);
    EXPECT_TRUE(result.out.ends_with("\n" + kRuleLine));
  }
}

}  // namespace
