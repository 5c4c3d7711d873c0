/*
 * Converts between object file bytes and Instruction words. Reading follows the file's order:
 * header, core size, then records, which readProgram takes one at a time through readRecord.
 * Writing starts with objectFileStart and appends encoded records. Numbers pass through the two
 * little-endian helpers, so the host's byte order does not matter.
 */
#include "object_file.h"

#include <algorithm>

namespace {

std::uint32_t loadLittleEndian(const std::uint8_t* bytes) {
  // Bytes are widened before shifting, as a promoted int could overflow at << 24. Bytes 40 1F 00
  // 00 (hex) give 0x1F40, 8000.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void storeLittleEndian(std::uint32_t value, std::uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

Header readHeader(InputFile& file) {
  // One byte more than is read, so the text always ends in a zero byte.
  std::uint8_t buffer[kHeaderSize + 1] = {};
  const std::size_t got = file.read(buffer, kHeaderSize);
  const std::uint8_t* textEnd = std::find(buffer, buffer + kHeaderSize, 0);

  Header header;
  header.text.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(textEnd - buffer));
  // The length test rejects a 30-byte file, whose missing zero the cleared buffer would supply.
  // The text test also proves that the last byte is zero: otherwise the text would have 31
  // characters, not 30.
  header.matches = got == kHeaderSize && header.text == kHeaderText;
  return header;
}

std::optional<std::uint32_t> readCoreSize(InputFile& file) {
  std::uint8_t buffer[kCoreSizeSize] = {};
  if (file.read(buffer, kCoreSizeSize) != kCoreSizeSize) {
    return std::nullopt;
  }
  return loadLittleEndian(buffer);
}

Instruction readRecord(InputFile& file, std::uint8_t (&buffer)[kRecordSize]) {
  file.read(buffer, kRecordSize);
  return decodeRecord(buffer);
}

void readProgram(InputFile& file, ProgramImage& image) {
  // Declared outside the loop so that a short last record finds the previous record's bytes still
  // there.
  std::uint8_t buffer[kRecordSize] = {};
  // Records past the capacity would be read and dropped; stopping once the
  // image is full leaves the same image and spares reading a huge file.
  while (image.count < ProgramImage::kCapacity && !file.atEnd()) {
    image.words[static_cast<std::size_t>(image.count)] = readRecord(file, buffer);
    ++image.count;
  }
}

std::string objectFileStart(std::uint32_t coreSize) {
  std::string bytes(kHeaderText);
  bytes.push_back('\0');
  std::uint8_t size[kCoreSizeSize];
  storeLittleEndian(coreSize, size);
  bytes.append(reinterpret_cast<const char*>(size), kCoreSizeSize);
  return bytes;
}

std::string objectFileContents(std::span<const Instruction> words, std::uint32_t coreSize) {
  std::string bytes = objectFileStart(coreSize);
  // Two words, for example, need 35 + 2 * 8 = 51 bytes.
  bytes.reserve(bytes.size() + words.size() * kRecordSize);
  for (const Instruction& word : words) {
    std::uint8_t record[kRecordSize];
    encodeRecord(word, record);
    bytes.append(reinterpret_cast<const char*>(record), kRecordSize);
  }
  return bytes;
}

Instruction decodeRecord(const std::uint8_t (&bytes)[kRecordSize]) {
  return Instruction{loadLittleEndian(bytes), loadLittleEndian(bytes + 4)};
}

void encodeRecord(const Instruction& word, std::uint8_t (&bytes)[kRecordSize]) {
  storeLittleEndian(word.low, bytes);
  storeLittleEndian(word.high, bytes + 4);
}
