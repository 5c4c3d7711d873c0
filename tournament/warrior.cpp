/*
 * Turns a file into a program ready to play, or into messages that say why it cannot be used.
 * loadWarrior picks the reader by the file's name; both readers fill the same WarriorLoad and
 * leave its warrior unset when an error ends the load. The length warnings and the content hash
 * are common to both kinds of file, so they are done once, after the reader. The hash comes last
 * because it must cover the words as they will be loaded, already cut to capacity, together with
 * the start.
 */
#include "warrior.h"

#include <cstdio>
#include <filesystem>

#include "assembler.h"
#include "file_io.h"
#include "input_file.h"
#include "object_file.h"
#include "program_image.h"
#include "rules.h"

namespace {

constexpr std::string_view kObjectSuffix = ".obj";

// Only the last extension goes: "dir/imp.v2.red" gives "imp.v2" with dropExtension and
// "imp.v2.red" without.
std::string baseName(const std::string& path, bool dropExtension) {
  const std::filesystem::path p(path);
  return (dropExtension ? p.stem() : p.filename()).string();
}

void loadObjectFile(const std::string& path, std::uint32_t coreSize, WarriorLoad& load) {
  if (std::filesystem::is_directory(path)) {
    load.errors.push_back(path + ": error: is a directory");
    return;
  }
  InputFile file;
  file.openBinary(path);
  if (!file.isOpen()) {
    load.errors.push_back(path + ": error: cannot be opened");
    return;
  }
  // The header, the core size and the program are read from one stream in the order they lie in
  // the file, so these steps cannot be swapped.
  if (!readHeader(file).matches) {
    load.errors.push_back(path + ": error: not an object file of this version (no \"" + std::string(kHeaderText) +
                          "\" header)");
    return;
  }
  const std::optional<std::uint32_t> fileCoreSize = readCoreSize(file);
  if (!fileCoreSize) {
    load.errors.push_back(path + ": error: ends before its core size");
    return;
  }
  if (*fileCoreSize != coreSize) {
    load.errors.push_back(path + ": error: compiled for core size " + std::to_string(*fileCoreSize) +
                          ", but the tournament uses core size " + std::to_string(coreSize));
    return;
  }
  ProgramImage image;
  readProgram(file, image);
  Warrior warrior;
  warrior.name = baseName(path, true);
  warrior.file = path;
  // Only the first image.count words belong to the program. The start is not set here, so a
  // warrior from an object file starts at its default, instruction 0.
  warrior.words.assign(image.words.begin(), image.words.begin() + image.count);
  load.warrior = std::move(warrior);
}

void loadSource(const std::string& path, std::uint32_t coreSize, WarriorLoad& load) {
  const SourceText source = readSourceFile(path);
  if (source.error) {
    load.errors.push_back(path + ": error: " + *source.error);
    return;
  }
  const Assembly assembly = assemble(source.text, coreSize);
  // Diagnostics are passed on before success is checked, so the warnings of a source that fails to
  // assemble are kept too.
  for (const Diagnostic& diagnostic : assembly.diagnostics) {
    (diagnostic.severity == Diagnostic::Severity::Error ? load.errors : load.warnings)
        .push_back(formatDiagnostic(path, diagnostic));
  }
  if (!assembly.succeeded()) {
    return;
  }
  if (const auto& needs94 = assembly.needs94) {
    // Until the engine has the '94 rules, such a program has no words to run.
    load.errors.push_back(path + ":" + std::to_string(needs94->line) + ":" + std::to_string(needs94->column) +
                          ": error: " + needs94->what + " needs the '94 rules, which are not played yet");
    return;
  }
  // Has to be tested against the capacity, not the assembled length: the words past it are cut off
  // below, and the first process would start on one that was never loaded. Instructions count from
  // 0, so a start equal to the capacity is already out of range.
  if (assembly.start >= rules::kProgramCapacity) {
    load.errors.push_back(path + ":" + std::to_string(assembly.startLine) + ":" +
                          std::to_string(assembly.startColumn) + ": error: starts at instruction " +
                          std::to_string(assembly.start) + ", beyond the " +
                          std::to_string(rules::kProgramCapacity) + " instructions that are loaded");
    return;
  }
  Warrior warrior;
  warrior.name = assembly.name.empty() ? baseName(path, true) : assembly.name;
  warrior.file = path;
  warrior.words = assembly.words;
  warrior.start = assembly.start;
  if (warrior.words.size() > rules::kProgramCapacity) {
    warrior.words.resize(rules::kProgramCapacity);
  }
  load.warrior = std::move(warrior);
}

}  // namespace

// The name needs something before the suffix, so a file called just ".obj" counts as a source.
// Case matters as well: "IMP.OBJ" is a source.
bool isObjectFileName(const std::string& path) {
  return path.size() > kObjectSuffix.size() && path.ends_with(kObjectSuffix);
}

// Gives no reason when it returns nothing; loadObjectFile checks the same faults and words the
// messages.
std::optional<std::uint32_t> objectFileCoreSize(const std::string& path) {
  if (std::filesystem::is_directory(path)) {
    return std::nullopt;
  }
  InputFile file;
  file.openBinary(path);
  if (!file.isOpen() || !readHeader(file).matches) {
    return std::nullopt;
  }
  return readCoreSize(file);
}

WarriorLoad loadWarrior(const std::string& path, std::uint32_t coreSize) {
  WarriorLoad load;
  if (isObjectFileName(path)) {
    loadObjectFile(path, coreSize, load);
  } else {
    loadSource(path, coreSize, load);
  }
  if (load.warrior) {
    Warrior& warrior = *load.warrior;
    if (warrior.words.empty()) {
      load.warnings.push_back(path + ": warning: holds no instruction, so it loses every round");
    } else if (warrior.words.size() > static_cast<std::size_t>(rules::kMinimumDistance)) {
      load.warnings.push_back(path + ": warning: " + std::to_string(warrior.words.size()) +
                              " words, longer than the " + std::to_string(rules::kMinimumDistance) +
                              "-word distance between programs: it can overlap its opponent");
    }
    warrior.hash = contentHash(warrior.words, warrior.start);
  }
  return load;
}

std::uint64_t contentHash(const std::vector<Instruction>& words, std::uint32_t start) {
  constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t hash = kOffsetBasis;
  auto addByte = [&hash](std::uint8_t byte) {
    // FNV-1a mixes the byte in before it multiplies. Swapping the two steps would change every
    // hash, and results already written would no longer match their programs.
    hash ^= byte;
    hash *= kPrime;
  };
  auto addWord = [&addByte](std::uint32_t value) {
    // Low byte first, whatever the machine's own byte order: a start of 258 (0x102) is hashed as
    // 2, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) {
      addByte(static_cast<std::uint8_t>(value >> shift));
    }
  };
  for (const Instruction& word : words) {
    std::uint8_t bytes[kRecordSize];
    encodeRecord(word, bytes);
    for (std::uint8_t byte : bytes) {
      addByte(byte);
    }
  }
  addWord(start);
  return hash;
}

std::string hashText(std::uint64_t hash) {
  // Sixteen digits and the terminating zero. The padding in the format keeps the leading zeros, so
  // the text has the same length for every hash.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}
