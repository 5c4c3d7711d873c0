/*
 * Puts object and map files together in memory as strings of raw bytes. Both kinds begin with the
 * same header and core size, and records or text are then appended. The core size is not checked,
 * so a test can ask for one of 0.
 */
#include "support/object_file_writer.h"


#include "object_file.h"

namespace testing_support {

std::string fileStart(std::uint32_t coreSize) {
  std::string bytes(kHeaderText);
  bytes.push_back('\0');
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 8000 is 0x1F40 and gives 40 1F 00 00.
    bytes.push_back(static_cast<char>(coreSize >> (8 * i)));
  }
  return bytes;
}

std::string recordBytes(const Instruction& word) {
  std::uint8_t bytes[kRecordSize];
  encodeRecord(word, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kRecordSize);
}

std::string objectFileBytes(const std::vector<Instruction>& program, std::uint32_t coreSize) {
  std::string bytes = fileStart(coreSize);
  for (const Instruction& w : program) {
    bytes += recordBytes(w);
  }
  return bytes;
}

std::string mapFileBytes(std::uint32_t coreSize, std::string_view lines) {
  return fileStart(coreSize) + std::string(lines);
}

Instruction word(Opcode opcode, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
                 std::uint32_t bField, Modifier modifier) {
  return makeInstruction(opcode, modifier, aMode, aField, bMode, bField);
}

}  // namespace testing_support
