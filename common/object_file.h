#pragma once

// The object file: a 31-byte header (the header text and a zero byte), the
// core size as 4 bytes little-endian, then one 8-byte little-endian record
// per instruction up to the end of the file. Map files start the same way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "input_file.h"
#include "instruction.h"
#include "program_image.h"

inline constexpr std::string_view kHeaderText = ";RedCode Assembly Version 0.09";
inline constexpr std::size_t kHeaderSize = kHeaderText.size() + 1;
inline constexpr std::size_t kCoreSizeSize = 4;
inline constexpr std::size_t kRecordSize = 8;

struct Header {
  bool matches = false;
  // The bytes read, up to the first zero byte: what messages quote. A file
  // with no bytes left gives the single byte 0xFF of the end marker.
  std::string text;
};

// Reads the 31 header bytes. Only a complete header equal to the header text
// followed by a zero byte matches; a shorter file never does.
Header readHeader(InputFile& file);

// Reads the 4-byte core size; nothing when the file holds fewer than 4 bytes.
std::optional<std::uint32_t> readCoreSize(InputFile& file);

// Reads records up to the end of the file into `image`, keeping the first
// ProgramImage::kCapacity. A last record of 1 to 7 bytes keeps, for its
// missing bytes, those of the record before it (zero for the first).
void readProgram(InputFile& file, ProgramImage& image);

// Reads the next record into `buffer`, which keeps whatever bytes the file
// does not supply, and returns it as a word.
Instruction readRecord(InputFile& file, std::uint8_t (&buffer)[kRecordSize]);

// The header text, its zero byte and the core size: the first 35 bytes of
// an object file and of a map file.
std::string objectFileStart(std::uint32_t coreSize);

// The bytes of an object file: the start, then one record per word.
std::string objectFileContents(std::span<const Instruction> words, std::uint32_t coreSize);

// Conversion between a word and its 8 stored bytes.
Instruction decodeRecord(const std::uint8_t (&bytes)[kRecordSize]);
void encodeRecord(const Instruction& word, std::uint8_t (&bytes)[kRecordSize]);
