// The object file reader and the listing. The input holds an object file
// and a map file:
//
//   flags          1 byte: bit 0 set when there is a map file
//   start address  4 bytes, little-endian
//   object length  4 bytes, little-endian (at most what follows)
//   object bytes, then the map bytes up to the end of the input
//
// Properties, besides the absence of crashes and sanitizer reports:
// - the listing fails with exactly the message that the first failed check
//   gives (object header, map header, object core size, map core size), and
//   then writes nothing; or it succeeds with the header block, one line per
//   record and the closing rule;
// - it lists bytes in memory exactly as it lists the same bytes in files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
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

constexpr std::string_view kObjectName = "prog.obj";

struct Outcome {
  std::string output;
  std::optional<Failure> failure;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// The header as the messages quote it: the bytes read, up to the first zero
// byte; the single byte 0xFF for an empty file.
std::string quotedHeader(std::string_view bytes) {
  if (bytes.empty()) {
    return "\xFF";
  }
  const std::string_view read = bytes.substr(0, kHeaderSize);
  return std::string(read.substr(0, read.find('\0')));
}

bool headerMatches(std::string_view bytes) {
  return bytes.size() >= kHeaderSize && bytes.substr(0, kHeaderText.size()) == kHeaderText &&
         bytes[kHeaderText.size()] == '\0';
}

std::vector<std::string> headerFailure(std::string_view subject, std::string_view bytes) {
  return {"Error: " + std::string(subject) + " is " + quotedHeader(bytes) + ".",
          "Zunlis uses " + std::string(kHeaderText) + ".", "Please recompile your RedCode."};
}

constexpr std::size_t kCoreSizeEnd = kHeaderSize + kCoreSizeSize;

// The failure that the checks, in their order, must report; nothing when
// the files pass them.
std::optional<std::vector<std::string>> expectedFailure(std::string_view object, std::optional<std::string_view> map) {
  if (!headerMatches(object)) {
    return headerFailure("Object file", object);
  }
  if (map && !headerMatches(*map)) {
    return headerFailure("Map file", *map);
  }
  if (object.size() < kCoreSizeEnd) {
    return std::vector<std::string>{"Error: Object file " + std::string(kObjectName) + " ends before its core size."};
  }
  if (map && (map->size() < kCoreSizeEnd || map->substr(kHeaderSize, kCoreSizeSize) !=
                                                object.substr(kHeaderSize, kCoreSizeSize))) {
    return std::vector<std::string>{"Core Size of Map file and Object file do not match!",
                                    "Please recompile your RedCode."};
  }
  return std::nullopt;
}

Outcome list(InputFile object, std::optional<InputFile> mapFile, std::uint32_t startAddress) {
  MapFile map(mapFile ? std::move(*mapFile) : InputFile());
  std::ostringstream out;
  Outcome outcome;
  outcome.failure = listObject(out, object, kObjectName, map, startAddress);
  outcome.output = out.str();
  return outcome;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t lineCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    count += c == '\n' ? 1 : 0;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(data, size);
  const bool hasMap = input.byte() & 1;
  const std::uint32_t startAddress = input.number<std::uint32_t>();
  const std::string_view object = input.bytes(input.number<std::uint32_t>());
  const std::optional<std::string_view> map =
      hasMap ? std::optional<std::string_view>(input.bytes(input.remaining())) : std::nullopt;

  InputFile objectInMemory;
  objectInMemory.openBytes(bytesOf(object));
  std::optional<InputFile> mapInMemory;
  if (map) {
    mapInMemory.emplace();
    mapInMemory->openBytes(bytesOf(*map));
  }
  const Outcome fromMemory = list(std::move(objectInMemory), std::move(mapInMemory), startAddress);

  const std::optional<std::vector<std::string>> expected = expectedFailure(object, map);
  if (expected) {
    fuzzCheck(fromMemory.failure.has_value(), "a listing whose checks fail reports a failure", joined(*expected));
    fuzzCheck(fromMemory.failure->lines == *expected, "a failed check reports its own message",
              "expected:\n" + joined(*expected) + "reported:\n" + joined(fromMemory.failure->lines));
    fuzzCheck(fromMemory.output.empty(), "a failed listing writes nothing", fromMemory.output);
  } else {
    fuzzCheck(!fromMemory.failure.has_value(), "a listing whose checks pass succeeds",
              fromMemory.failure ? joined(fromMemory.failure->lines) : "");
    const std::size_t records = (object.size() - kCoreSizeEnd + kRecordSize - 1) / kRecordSize;
    fuzzCheck(lineCount(fromMemory.output) == 5 + records + 1, "a listing has one line per record",
              std::to_string(records) + " records");
    fuzzCheck(fromMemory.output.starts_with(std::string(kHeaderText) + "\n") &&
                  fromMemory.output.ends_with(std::string(80, '-') + "\n"),
              "a listing starts with the header and ends with the closing rule");
  }

  const MemoryFile objectFile(bytesOf(object));
  InputFile objectFromFile;
  objectFromFile.openBinary(objectFile.name());
  std::optional<MemoryFile> mapFile;
  std::optional<InputFile> mapFromFile;
  if (map) {
    mapFile.emplace(bytesOf(*map));
    mapFromFile.emplace();
    mapFromFile->openText(mapFile->name());
  }
  const Outcome fromFiles = list(std::move(objectFromFile), std::move(mapFromFile), startAddress);
  fuzzCheck(fromFiles.output == fromMemory.output, "bytes in memory list as the same bytes in files");
  fuzzCheck(fromFiles.failure.has_value() == fromMemory.failure.has_value() &&
                (!fromFiles.failure || fromFiles.failure->lines == fromMemory.failure->lines),
            "bytes in memory fail as the same bytes in files");
  return 0;
}
