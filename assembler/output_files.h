#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembler.h"
#include "instruction.h"

// The bytes of an object file: the header, the core size and one record per
// word.
std::string objectFileContents(const std::vector<Instruction>& words, std::uint32_t coreSize);

// The bytes of a map file: the header, the core size, then for every label a
// line with its instruction number and a line with its name.
std::string mapFileContents(const std::vector<LabelEntry>& labels, std::uint32_t coreSize);
