#pragma once

// Builds object and map files, byte for byte, for tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "instruction.h"
#include "support/files.h"

namespace testing_support {

// The 31 header bytes (header text and zero byte) and the core size.
std::string fileStart(std::uint32_t coreSize);

// The 8 stored bytes of a word, low half first, each little-endian.
std::string recordBytes(const Instruction& word);

// A whole object file: header, core size and one record per word.
std::string objectFileBytes(const std::vector<Instruction>& program, std::uint32_t coreSize);

// A map file: header, core size, then the given text (label lines).
std::string mapFileBytes(std::uint32_t coreSize, std::string_view lines);

// Shorthand for a word.
Instruction word(Opcode opcode, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
                 std::uint32_t bField, Modifier modifier = Modifier::F);

}  // namespace testing_support
