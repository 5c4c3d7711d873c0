#include "output_files.h"

#include "object_file.h"

namespace {

// The header text and its zero byte, then the core size, least significant
// byte first: the start of both files.
std::string fileStart(std::uint32_t coreSize) {
  std::string bytes(kHeaderText);
  bytes.push_back('\0');
  for (std::size_t i = 0; i < kCoreSizeSize; ++i) {
    bytes.push_back(static_cast<char>((coreSize >> (8 * i)) & 0xFF));
  }
  return bytes;
}

}  // namespace

std::string objectFileContents(const std::vector<Instruction>& words, std::uint32_t coreSize) {
  std::string bytes = fileStart(coreSize);
  bytes.reserve(bytes.size() + words.size() * kRecordSize);
  for (const Instruction& word : words) {
    std::uint8_t record[kRecordSize];
    encodeRecord(word, record);
    bytes.append(reinterpret_cast<const char*>(record), kRecordSize);
  }
  return bytes;
}

std::string mapFileContents(const std::vector<LabelEntry>& labels, std::uint32_t coreSize) {
  std::string bytes = fileStart(coreSize);
  for (const LabelEntry& label : labels) {
    bytes += std::to_string(label.instruction);
    bytes += '\n';
    bytes += label.name;
    bytes += '\n';
  }
  return bytes;
}
