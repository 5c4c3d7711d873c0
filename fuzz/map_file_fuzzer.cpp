// The map file reader on any bytes. The input holds:
//
//   flags        1 byte: bit 0 set when the core size to check against is
//                the map file's own, so that the labels are read
//   core size    4 bytes, little-endian, when bit 0 is clear
//   records      2 bytes, little-endian: the instructions to give labels to
//   the map file, up to the end of the input
//
// Properties, besides the absence of crashes and sanitizer reports:
// - a label never holds a line feed or a zero byte, and every label is
//   followed by one space;
// - the reader reads bytes in memory exactly as it reads the same bytes
//   from a file, checks and labels alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_reader.h"
#include "fuzz_check.h"
#include "input_file.h"
#include "listing.h"
#include "map_file.h"
#include "memory_file.h"
#include "object_file.h"

namespace {

struct Reading {
  std::optional<Failure> failure;
  std::vector<std::string> labels;  // what each instruction gets, in order
};

Reading read(InputFile file, std::uint32_t coreSize, std::uint32_t records) {
  MapFile map(std::move(file));
  Reading reading;
  reading.failure = map.checkMapHeader(kViewerName);
  if (!reading.failure) {
    reading.failure = map.checkMapCoreSize(coreSize);
  }
  if (reading.failure) {
    return reading;
  }
  map.startLabels();
  for (std::uint32_t i = 0; i < records; ++i) {
    std::string labels;
    map.appendLabels(labels, i);
    reading.labels.push_back(std::move(labels));
  }
  return reading;
}

bool sameFailure(const std::optional<Failure>& a, const std::optional<Failure>& b) {
  return a.has_value() == b.has_value() && (!a || a->lines == b->lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  const bool ownCoreSize = input.byte() & 1;
  std::uint32_t coreSize = ownCoreSize ? 0 : input.number<std::uint32_t>();
  const std::uint32_t records = input.number<std::uint16_t>();
  const std::string_view bytes = input.bytes(input.remaining());
  if (ownCoreSize) {
    ByteReader ownSize(reinterpret_cast<const std::uint8_t*>(bytes.data()) + std::min(bytes.size(), kHeaderSize),
                       bytes.size() - std::min(bytes.size(), kHeaderSize));
    coreSize = ownSize.number<std::uint32_t>();
  }
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

  InputFile inMemory;
  inMemory.openBytes(span);
  const Reading fromMemory = read(std::move(inMemory), coreSize, records);
  for (const std::string& labels : fromMemory.labels) {
    fuzzCheck(labels.find('\n') == std::string::npos && labels.find('\0') == std::string::npos,
              "a label holds no line feed and no zero byte", labels);
    fuzzCheck(labels.empty() || labels.back() == ' ', "every label is followed by a space", labels);
  }

  const MemoryFile file(span);
  InputFile fromFile;
  fromFile.openText(file.name());
  const Reading fromFiles = read(std::move(fromFile), coreSize, records);
  fuzzCheck(sameFailure(fromFiles.failure, fromMemory.failure), "bytes in memory pass the checks as a file does");
  fuzzCheck(fromFiles.labels == fromMemory.labels, "bytes in memory give the labels that a file gives");
  return 0;
}
