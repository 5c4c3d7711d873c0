#pragma once

// A warrior as the tools that play warriors load it (Zuntour, Zunwatch): from
// a RedCode source, assembled in memory with its start instruction, or from
// an object file. Loaded once, with its hash, by loadWarriors.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler.h"
#include "core_size.h"
#include "failure.h"
#include "hill_settings.h"
#include "input_file.h"
#include "instruction.h"
#include "play_settings.h"

struct Warrior {
  std::string name;  // the ;name line of a source, else the file name without directory and extension
  std::string author;  // the ;author line of a source; empty for an object file or a source without one
  std::string file;  // the path as given
  std::vector<Instruction> words;  // what is loaded into the core, at most rules::kProgramCapacity words
  std::uint32_t start = 0;         // the instruction where its first process starts (below words.size())
  // The P-space identifier of a source's PIN (only under the '94 rules).
  std::optional<std::int64_t> pin;
  std::uint64_t hash = 0;  // contentHash(words, start, pin)
  // A source's labels, by the instruction they name; none for an object file.
  std::vector<LabelEntry> labels;
};

// FNV-1a (64 bits) of the program's contents: each word as its 8-byte
// object file record (low half first, each half little-endian), then the
// start offset as 4 bytes little-endian, then, only for a program with a
// PIN, the PIN as 8 bytes little-endian (two's complement). Names and paths
// are not part of it.
std::uint64_t contentHash(const std::vector<Instruction>& words, std::uint32_t start,
                          std::optional<std::int64_t> pin = std::nullopt);

// The hash as 16 lower-case hexadecimal digits.
std::string hashText(std::uint64_t hash);

// How the files of warriors are named in a folder: sources end in ".red",
// object files in ".obj".
inline constexpr std::string_view kSourceFileSuffix = ".red";
inline constexpr std::string_view kObjectFileSuffix = ".obj";

// True when `path` names an object file rather than a source.
bool isObjectFileName(const std::string& path);

// An object file as read, before its core size is checked against a run.
struct ObjectProgram {
  std::uint32_t coreSize = 0;
  std::vector<Instruction> words;  // the first rules::kProgramCapacity records
};

// Reads an object file from `file`, already opened on it (or on its bytes);
// `path` names it in the messages. Refused: an empty file, a header other
// than ours, a file that ends inside its core size or inside a record.
Result<ObjectProgram> readObjectProgram(InputFile& file, const std::string& path);

// Opens and reads the object file `path`; a directory or a file that cannot
// be opened is refused too.
Result<ObjectProgram> readObjectProgram(const std::string& path);

// The loading of one run's warriors.
struct WarriorLoad {
  std::vector<Warrior> warriors;      // one per path, in order, when errors is empty
  RunCoreSize coreSize;               // the run's core size and where it came from
  std::vector<std::string> errors;    // complete messages, each naming the file, in the order of the paths
  std::vector<std::string> warnings;  // complete messages, each naming the file
};

// Loads the warriors of one run. The object files (names ending in ".obj")
// are read first. The run's core size is `requested` (a --core-size, already
// checked with isCoreSize), else that of the first object file that could be
// read, else rules::kDefaultCoreSize. Every object file's core size must
// pass objectCoreSizeFault; sources are then assembled for the run's core
// size, unless it is not a core size at all. A program that has no words, or
// more than the placement distance, gets a warning.
WarriorLoad loadWarriors(const std::vector<std::string>& paths, std::optional<std::uint32_t> requested);

// The same, with the object files read by `readObject` instead of from the
// file system (the fuzz target reads them from memory).
using ObjectReader = std::function<Result<ObjectProgram>(const std::string& path)>;
WarriorLoad loadWarriors(const std::vector<std::string>& paths, std::optional<std::uint32_t> requested,
                         const ObjectReader& readObject);

// Loads the warriors of a run under the '94 rules: sources assembled with
// the settings' predefined names, the '94 language allowed; object files
// compiled for the settings' core size. Refused as well: a program that uses
// RET, which the '94 rules do not have, and one of more than the settings'
// MAXLENGTH instructions, which a hill would not take. A program longer than
// the minimum distance gets the warning.
WarriorLoad loadWarriors(const std::vector<std::string>& paths, const PlaySettings& rules);
WarriorLoad loadWarriors(const std::vector<std::string>& paths, const PlaySettings& rules, const ObjectReader& readObject);

// Loads one source held in memory under the '94 rules, as loadWarriors
// loads a file with that text: `label` stands for its path in the messages
// and in `file`. A source without a ;name line has an empty name.
WarriorLoad loadSourceText(const std::string& label, const std::string& text, const PlaySettings& rules);
// The same under the object format's rules, for a core of `coreSize` words.
WarriorLoad loadSourceText(const std::string& label, const std::string& text, std::uint32_t coreSize);

// One warrior for a run of core size `coreSize` (set by --core-size).
struct SingleWarriorLoad {
  std::optional<Warrior> warrior;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};
SingleWarriorLoad loadWarrior(const std::string& path, std::uint32_t coreSize);
