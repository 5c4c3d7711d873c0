#pragma once

// A warrior as the tournament tools load it: from a RedCode source
// (assembled in memory, with its start instruction) or from an object file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "instruction.h"

struct Warrior {
  std::string name;  // the ;name line of a source, else the file name without directory and extension
  std::string file;  // the path as given
  std::vector<Instruction> words;  // what is loaded into the core, at most rules::kProgramCapacity words
  std::uint32_t start = 0;         // the instruction where its first process starts (below words.size())
  std::uint64_t hash = 0;          // contentHash(words, start)
};

// FNV-1a (64 bits) of the program's contents: each word as its 8-byte
// object file record (low half first, each half little-endian), then the
// start offset as 4 bytes little-endian. Names and paths are not part of it.
std::uint64_t contentHash(const std::vector<Instruction>& words, std::uint32_t start);

// The hash as 16 lower-case hexadecimal digits.
std::string hashText(std::uint64_t hash);

struct WarriorLoad {
  std::optional<Warrior> warrior;      // set when the file could be used
  std::vector<std::string> errors;     // complete messages, each naming the file
  std::vector<std::string> warnings;   // complete messages, each naming the file
};

// Loads the warrior in `path` for a core of `coreSize` words: a file whose
// name ends in ".obj" as an object file (its core size must be `coreSize`,
// its display name is the file name without ".obj"), any other file as
// RedCode source. A program longer than the placement distance gets a
// warning, since it can overlap its opponent.
WarriorLoad loadWarrior(const std::string& path, std::uint32_t coreSize);

// True when `path` names an object file rather than a source.
bool isObjectFileName(const std::string& path);

// The core size that an object file records, when it can be read; lets a
// run take its core size from its object files.
std::optional<std::uint32_t> objectFileCoreSize(const std::string& path);
