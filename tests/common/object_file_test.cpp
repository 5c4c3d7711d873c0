/*
 * Checks the reading of object files in the order they are laid out: header text with its zero
 * byte, four bytes of core size, then eight-byte records. Each reader continues where the one
 * before stopped, so the tests call readHeader, readCoreSize and readProgram in that order on one
 * InputFile. Damaged and shortened inputs show what is reported and which bytes remain in a
 * partial record. The checked variants turn the same faults into message lines, and the last test
 * ties the stored bytes to the instruction layout.
 */
#include "object_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_file_checks.h"
#include "support/input_source.h"
#include "support/object_file_writer.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// Every test reads its object file both from a file and from memory.
class ObjectFileTest : public ::testing::TestWithParam<InputOrigin> {
 protected:
  InputFile& open(const std::string& bytes) {
    source_.open(file_, bytes, GetParam());
    EXPECT_TRUE(file_.isOpen());
    return file_;
  }

  InputSource source_;
  InputFile file_;
};

// The header is 31 bytes, 30 of text and the closing zero, which must be added here because
// kHeaderText lacks it.
const std::string kHeader = std::string(kHeaderText) + '\0';

struct HeaderCase {
  const char* name;
  std::string bytes;
  bool matches;
  // The text as read, up to its first zero byte or all 31 bytes if there is none. An empty file
  // yields \xFF, the end marker that InputFile::read leaves in the buffer.
  std::string quoted;
};

TEST_P(ObjectFileTest, HeaderCheck) {
  const HeaderCase cases[] = {
      {"exact header and core size", fileStart(8000), true, std::string(kHeaderText)},
      {"exact header, file ends", kHeader, true, std::string(kHeaderText)},
      {"empty file", "", false, "\xFF"},
      {"prefix of the header", ";RedCode Asse", false, ";RedCode Asse"},
      {"30 header characters, no zero byte", std::string(kHeaderText), false, std::string(kHeaderText)},
      {"older version", std::string(";RedCode Assembly Version 0.08") + '\0', false,
       ";RedCode Assembly Version 0.08"},
      {"other letter case", std::string(";redcode assembly version 0.09") + '\0', false,
       ";redcode assembly version 0.09"},
      {"line feed as 31st byte", std::string(kHeaderText) + "\n\x40\x1f\0\0", false, std::string(kHeaderText) + "\n"},
      {"core size straight after the text", std::string(kHeaderText) + "\x40\x1f\0\0", false,
       std::string(kHeaderText) + "\x40"},
      {"zero byte early", std::string(";RedCode") + std::string(23, '\0'), false, ";RedCode"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Header header = readHeader(open(c.bytes));
    EXPECT_EQ(header.matches, c.matches);
    EXPECT_EQ(header.text, c.quoted);
  }
}

TEST_P(ObjectFileTest, CoreSizeIsLittleEndianUnsigned) {
  // The explicit length 4 is needed because the literals contain zero bytes. The bytes 40 1F 00 00
  // give 0x1F40, which is 8000.
  const std::pair<std::string, std::uint32_t> cases[] = {
      {std::string("\x00\x00\x01\x00", 4), 65536},
      {std::string("\x40\x1f\x00\x00", 4), 8000},
      {std::string("\xff\xff\xff\xff", 4), 4294967295u},
      {std::string("\x00\x00\x00\x02", 4), 33554432},
  };
  for (const auto& [bytes, size] : cases) {
    SCOPED_TRACE(size);
    // The header has to be read first, since readCoreSize takes the next four bytes from the
    // current position.
    InputFile& file = open(kHeader + bytes);
    ASSERT_TRUE(readHeader(file).matches);
    EXPECT_EQ(readCoreSize(file), size);
  }
}

TEST_P(ObjectFileTest, CoreSizeCutShortIsReported) {
  // Zero to three of the four bytes are present; each case must give nullopt, not a number made
  // from the bytes that were there.
  for (std::size_t present = 0; present < 4; ++present) {
    SCOPED_TRACE(present);
    InputFile& file = open(kHeader + std::string(present, '\x01'));
    ASSERT_TRUE(readHeader(file).matches);
    EXPECT_EQ(readCoreSize(file), std::nullopt);
  }
}

// The A-field is the record's own index, so no two records are equal and a skipped or shifted one
// fails the comparison.
std::vector<Instruction> numberedProgram(int count) {
  std::vector<Instruction> program;
  for (int i = 0; i < count; ++i) {
    program.push_back(word(Opcode::MOV, AddressMode::Direct, static_cast<std::uint32_t>(i), AddressMode::Immediate,
                           static_cast<std::uint32_t>(i * 3), Modifier::I));
  }
  return program;
}

// Reads header and core size first to bring the file to its first record. The checks are EXPECT,
// since ASSERT cannot be used in a function that returns a value.
ProgramImage readImage(InputFile& file) {
  EXPECT_TRUE(readHeader(file).matches);
  EXPECT_TRUE(readCoreSize(file).has_value());
  ProgramImage image;
  readProgram(file, image);
  return image;
}

TEST_P(ObjectFileTest, ProgramOfNoRecords) {
  EXPECT_EQ(readImage(open(fileStart(8000))).count, 0);
}

TEST_P(ObjectFileTest, ProgramKeepsTheFirst500Records) {
  for (int records : {1, 499, 500, 501, 1200}) {
    SCOPED_TRACE(records);
    const std::vector<Instruction> program = numberedProgram(records);
    const ProgramImage image = readImage(open(objectFileBytes(program, 8000)));
    // Records beyond 500 are dropped without an error: 501 and 1200 both give a count of 500.
    const int kept = std::min(records, 500);
    ASSERT_EQ(image.count, kept);
    for (int i = 0; i < kept; ++i) {
      ASSERT_EQ(image.words[static_cast<std::size_t>(i)], program[static_cast<std::size_t>(i)]) << "record " << i;
    }
  }
}

TEST_P(ObjectFileTest, LoneByteBecomesTheFirstByteOfAZeroRecord) {
  const ProgramImage image = readImage(open(fileStart(8000) + "\x2a"));
  ASSERT_EQ(image.count, 1);
  // The lone byte counts as a whole record, and the seven bytes that were not read are zero.
  EXPECT_EQ(image.words[0], (Instruction{0x2a, 0}));
}

TEST_P(ObjectFileTest, PartialLastRecordKeepsTheBytesOfTheOneBefore) {
  const Instruction first{0x44332211, 0x88776655};
  const ProgramImage image = readImage(open(objectFileBytes({first}, 8000) + "\xaa\xbb\xcc"));
  ASSERT_EQ(image.count, 2);
  EXPECT_EQ(image.words[0], first);
  // The record before is stored as 11 22 33 44 55 66 77 88. The three new bytes replace the first
  // three, so the low half becomes 44CCBBAA and the high half stays.
  EXPECT_EQ(image.words[1], (Instruction{0x44ccbbaa, 0x88776655}));
}

TEST_P(ObjectFileTest, ChecksWordTheirFailures) {
  const std::string oldHeader = std::string(";RedCode Assembly Version 0.08") + '\0';
  const Result<Header> zunak = readCheckedHeader(open(oldHeader), "Object file a.obj", "Zunak");
  ASSERT_FALSE(zunak.ok());
  EXPECT_EQ(zunak.failure().lines,
            (std::vector<std::string>{"Error: Object file a.obj is ;RedCode Assembly Version 0.08.",
                                      "Zunak uses ;RedCode Assembly Version 0.09.", "Please recompile your RedCode."}));
  const Result<Header> zunlis = readCheckedHeader(open(""), "Map file", "Zunlis");
  ASSERT_FALSE(zunlis.ok());
  EXPECT_EQ(zunlis.failure().lines.front(), "Error: Map file is \xFF.");
  EXPECT_EQ(zunlis.failure().lines[1], "Zunlis uses ;RedCode Assembly Version 0.09.");

  // One byte of the core size is present, so the header passes and the failure comes from the size
  // check, on the same file.
  InputFile& file = open(kHeader + "\xC8");
  const Result<Header> header = readCheckedHeader(file, "Object file", "Zunlis");
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header.value().text, kHeaderText);
  const Result<std::uint32_t> coreSize = readCheckedCoreSize(file, "a.obj");
  ASSERT_FALSE(coreSize.ok());
  EXPECT_EQ(coreSize.failure().lines, std::vector<std::string>{"Error: Object file a.obj ends before its core size."});

  // Cutting off the header leaves the core size at the front, so this check can run without
  // reading a header first.
  const Result<std::uint32_t> whole = readCheckedCoreSize(open(fileStart(200).substr(kHeaderSize)), "a.obj");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.value(), 200u);
}

INSTANTIATE_TEST_SUITE_P(Origins, ObjectFileTest, ::testing::Values(InputOrigin::File, InputOrigin::Memory),
                         OriginName());

TEST(ObjectFileChecksTest, MissingFileIsNotFound) {
  TempDir dir;
  InputFile file;
  const std::string name = (dir / "a.obj").string();
  const std::optional<Failure> failure = openObjectFile(file, name);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->lines, (std::vector<std::string>{"Error loading code.", "File \"" + name + "\" not found."}));
  // An empty file counts as found: openObjectFile does not judge the content, which is left to the
  // header check.
  writeFile(dir / "a.obj", "");
  EXPECT_FALSE(openObjectFile(file, name).has_value());
  EXPECT_TRUE(file.isOpen());
}

// Checks both directions against fixed bytes, so an error made alike in writing and reading is
// still caught. For the ADD, the low half 0x080000C7 is stored as C7 00 00 08, ahead of the high
// half.
TEST(RecordTest, StoredBytesAreLittleEndianLowHalfFirst) {
  const std::pair<Instruction, std::string> cases[] = {
      {kEmptyInstruction, std::string("\x00\x00\x00\x00\x00\x00\x00\x05", 8)},
      {makeInstruction(Opcode::ADD, Modifier::AB, AddressMode::Immediate, 4, AddressMode::Direct, 199),
       std::string("\xC7\x00\x00\x08\x00\x00\x20\x13", 8)},
      {makeInstruction(Opcode::JMP, Modifier::B, AddressMode::Direct, 198, AddressMode::Direct, 0),
       std::string("\x00\x00\x00\x8C\x01\x00\x00\x22", 8)},
  };
  for (const auto& [w, bytes] : cases) {
    EXPECT_EQ(recordBytes(w), bytes);
    std::uint8_t raw[kRecordSize];
    std::copy(bytes.begin(), bytes.end(), raw);
    EXPECT_EQ(decodeRecord(raw), w);
  }
}

}  // namespace
