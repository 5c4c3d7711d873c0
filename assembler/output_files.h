#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembler.h"
#include "object_file.h"

// The object file's bytes are written by objectFileContents (object_file.h),
// beside the code that reads them.

// The bytes of a map file: the start of an object file, then for every label
// a line with its instruction number and a line with its name.
std::string mapFileContents(const std::vector<LabelEntry>& labels, std::uint32_t coreSize);
