#include "warrior.h"

#include <cstdio>
#include <filesystem>

#include "assembler.h"
#include "file_io.h"
#include "object_file.h"
#include "rules.h"

namespace {

constexpr std::string_view kObjectSuffix = ".obj";

std::string baseName(const std::string& path) { return std::filesystem::path(path).stem().string(); }

Failure fault(const std::string& path, const std::string& message) { return Failure{{path + ": error: " + message}}; }

// A source assembled for a core of `coreSize` words; diagnostics go to
// `errors` and `warnings`.
std::optional<Warrior> loadSource(const std::string& path, std::uint32_t coreSize, std::vector<std::string>& errors,
                                  std::vector<std::string>& warnings) {
  const SourceText source = readSourceFile(path);
  if (source.error) {
    errors.push_back(path + ": error: " + *source.error);
    return std::nullopt;
  }
  const Assembly assembly = assemble(source.text, coreSize);
  for (const Diagnostic& diagnostic : assembly.diagnostics) {
    (diagnostic.severity == Diagnostic::Severity::Error ? errors : warnings)
        .push_back(formatDiagnostic(path, diagnostic));
  }
  if (!assembly.succeeded()) {
    return std::nullopt;
  }
  if (const auto& needs94 = assembly.needs94) {
    // Until the tools play the '94 rules, such a program has no words to run.
    errors.push_back(path + ":" + std::to_string(needs94->line) + ":" + std::to_string(needs94->column) +
                     ": error: " + needs94->what + " needs the '94 rules, which are not played yet");
    return std::nullopt;
  }
  if (assembly.start >= rules::kProgramCapacity) {
    errors.push_back(path + ":" + std::to_string(assembly.startLine) + ":" + std::to_string(assembly.startColumn) +
                     ": error: starts at instruction " + std::to_string(assembly.start) + ", beyond the " +
                     std::to_string(rules::kProgramCapacity) + " instructions that are loaded");
    return std::nullopt;
  }
  Warrior warrior;
  warrior.name = assembly.name.empty() ? baseName(path) : assembly.name;
  warrior.file = path;
  warrior.words = assembly.words;
  warrior.start = assembly.start;
  if (warrior.words.size() > rules::kProgramCapacity) {
    warrior.words.resize(rules::kProgramCapacity);
  }
  return warrior;
}

Warrior objectWarrior(const std::string& path, ObjectProgram&& program) {
  Warrior warrior;
  warrior.name = baseName(path);
  warrior.file = path;
  warrior.words = std::move(program.words);
  return warrior;
}

// The warnings of a loaded warrior, and its hash.
void finishWarrior(Warrior& warrior, std::vector<std::string>& warnings) {
  if (warrior.words.empty()) {
    warnings.push_back(warrior.file + ": warning: holds no instruction, so it loses every round");
  } else if (warrior.words.size() > static_cast<std::size_t>(rules::kMinimumDistance)) {
    warnings.push_back(warrior.file + ": warning: " + std::to_string(warrior.words.size()) +
                       " words, longer than the " + std::to_string(rules::kMinimumDistance) +
                       "-word distance between programs: it can overlap its opponent");
  }
  warrior.hash = contentHash(warrior.words, warrior.start);
}

}  // namespace

bool isObjectFileName(const std::string& path) {
  return path.size() > kObjectSuffix.size() && path.ends_with(kObjectSuffix);
}

Result<ObjectProgram> readObjectProgram(InputFile& file, const std::string& path) {
  if (file.atEnd()) {
    return fault(path, "is empty, not an object file");
  }
  if (!readHeader(file).matches) {
    return fault(path, "not an object file of this version (no \"" + std::string(kHeaderText) + "\" header)");
  }
  const std::optional<std::uint32_t> coreSize = readCoreSize(file);
  if (!coreSize) {
    return fault(path, "ends before its core size");
  }
  ObjectProgram program;
  program.coreSize = *coreSize;
  std::uint8_t record[kRecordSize] = {};
  while (!file.atEnd()) {
    const std::size_t got = file.read(record, kRecordSize);
    if (got != kRecordSize) {
      return fault(path, "ends inside a record: its last " + std::to_string(got) +
                             " bytes are not a whole record of " + std::to_string(kRecordSize));
    }
    // Records past those that are loaded are read only to check their length.
    if (program.words.size() < rules::kProgramCapacity) {
      program.words.push_back(decodeRecord(record));
    }
  }
  return program;
}

Result<ObjectProgram> readObjectProgram(const std::string& path) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    return fault(path, "is a directory");
  }
  InputFile file;
  file.openBinary(path);
  if (!file.isOpen()) {
    return fault(path, "cannot be opened");
  }
  return readObjectProgram(file, path);
}

WarriorLoad loadWarriors(const std::vector<std::string>& paths, std::optional<std::uint32_t> requested) {
  return loadWarriors(paths, requested, [](const std::string& path) { return readObjectProgram(path); });
}

WarriorLoad loadWarriors(const std::vector<std::string>& paths, std::optional<std::uint32_t> requested,
                         const ObjectReader& readObject) {
  WarriorLoad load;
  // Object files first: the first one readable sets the core size when no
  // --core-size does.
  std::vector<std::optional<Result<ObjectProgram>>> objects(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (isObjectFileName(paths[i])) {
      objects[i] = readObject(paths[i]);
      if (!requested && load.coreSize.origin.empty() && objects[i]->ok()) {
        load.coreSize = {objects[i]->value().coreSize, paths[i]};
      }
    }
  }
  if (requested) {
    load.coreSize = {*requested, "--core-size"};
  } else if (load.coreSize.origin.empty()) {
    load.coreSize = {rules::kDefaultCoreSize, ""};
  }

  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::optional<Warrior> warrior;
    if (objects[i]) {
      Result<ObjectProgram>& object = *objects[i];
      if (!object.ok()) {
        load.errors.push_back(object.failure().lines.front());
      } else if (const auto sizeFault = objectCoreSizeFault(paths[i], object.value().coreSize, load.coreSize)) {
        load.errors.push_back(*sizeFault);
      } else {
        warrior = objectWarrior(paths[i], std::move(object.value()));
      }
    } else if (isCoreSize(load.coreSize.size)) {
      warrior = loadSource(paths[i], load.coreSize.size, load.errors, load.warnings);
    }
    if (warrior) {
      finishWarrior(*warrior, load.warnings);
      load.warriors.push_back(std::move(*warrior));
    }
  }
  if (!load.errors.empty()) {
    load.warriors.clear();
  }
  return load;
}

SingleWarriorLoad loadWarrior(const std::string& path, std::uint32_t coreSize) {
  WarriorLoad load = loadWarriors({path}, coreSize);
  SingleWarriorLoad single;
  if (!load.warriors.empty()) {
    single.warrior = std::move(load.warriors.front());
  }
  single.errors = std::move(load.errors);
  single.warnings = std::move(load.warnings);
  return single;
}

std::uint64_t contentHash(const std::vector<Instruction>& words, std::uint32_t start) {
  constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t hash = kOffsetBasis;
  auto addByte = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= kPrime;
  };
  for (const Instruction& word : words) {
    std::uint8_t bytes[kRecordSize];
    encodeRecord(word, bytes);
    for (std::uint8_t byte : bytes) {
      addByte(byte);
    }
  }
  for (int shift = 0; shift < 32; shift += 8) {
    addByte(static_cast<std::uint8_t>(start >> shift));
  }
  return hash;
}

std::string hashText(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}
