/*
 * Loads warriors from RedCode sources and object files into one common form, ready to play. For a
 * list of paths, loadAll reads the object files first, because one of them may set the core size
 * that the sources are then assembled for. A second pass in path order builds each warrior,
 * applies the '94 refusals if those rules hold, then adds warnings and the hash. Errors are
 * collected rather than stopping at the first, and a single one empties the list of warriors. A
 * null PlaySettings pointer stands throughout for a run without the '94 rules.
 */
#include "warrior.h"

#include <cstdio>
#include <filesystem>

#include "assembler.h"
#include "decoded_instruction.h"
#include "file_io.h"
#include "object_file.h"
#include "rules.h"
#include "source_values.h"

namespace {

// Only the last extension goes: "dir/a.b.red" gives "a.b".
std::string baseName(const std::string& path) { return std::filesystem::path(path).stem().string(); }

Failure fault(const std::string& path, const std::string& message) { return Failure{{path + ": error: " + message}}; }

std::string at(const std::string& path, int line, int column) {
  return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// The first RET among `words`, if any.
std::optional<std::size_t> firstRet(const std::vector<Instruction>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].opcode() == Opcode::RET) {
      return i;
    }
  }
  return std::nullopt;
}

// A source assembled for a core of `coreSize` words, under the '94 rules
// when `rules` is set; diagnostics go to `errors` and `warnings`.
// A source without a ;name line is named after its file, unless
// `nameFromPath` is false.
std::optional<Warrior> assembleSource(const std::string& path, const std::string& text, std::uint32_t coreSize,
                                      const PlaySettings* rules, std::vector<std::string>& errors,
                                      std::vector<std::string>& warnings, bool nameFromPath = true) {
  AssemblyOptions options;
  options.coreSize = coreSize;
  // Declared outside the branch because its text must still exist when assemble is called below.
  ValuedSource valued;
  if (rules != nullptr) {
    options.settings = rules->settings;
    options.hillArithmetic = rules->hillArithmetic;
    if (!rules->values.empty()) {
      valued = withValues(text, rules->values);
      options.definitions = valued.definitions;
    }
  }
  const Assembly assembly = assemble(rules != nullptr && !rules->values.empty() ? valued.text : text, options);
  for (const Diagnostic& diagnostic : assembly.diagnostics) {
    (diagnostic.severity == Diagnostic::Severity::Error ? errors : warnings)
        .push_back(formatDiagnostic(path, diagnostic));
  }
  // Tested after the diagnostics are handed over, so warnings are kept even for a source that
  // fails.
  if (!assembly.succeeded()) {
    return std::nullopt;
  }
  // The source assembled, but it uses something that a run without the '94 rules cannot play.
  if (const auto& needs94 = assembly.needs94; needs94 && rules == nullptr) {
    errors.push_back(at(path, needs94->line, needs94->column) + ": error: " + needs94->what +
                     " needs the '94 rules: play it with --hill NAME");
    return std::nullopt;
  }
  // The parameter `rules` does not hide the namespace here, since only namespaces and types are
  // looked up before "::". The start counts from 0, so the last one accepted is kProgramCapacity -
  // 1.
  if (assembly.start >= rules::kProgramCapacity) {
    errors.push_back(at(path, assembly.startLine, assembly.startColumn) + ": error: starts at instruction " +
                     std::to_string(assembly.start) + ", beyond the " + std::to_string(rules::kProgramCapacity) +
                     " instructions that are loaded");
    return std::nullopt;
  }
  Warrior warrior;
  warrior.name = assembly.name.empty() && nameFromPath ? baseName(path) : assembly.name;
  warrior.author = assembly.author;
  warrior.file = path;
  warrior.start = assembly.start;
  warrior.labels = assembly.labels;
  // Without the '94 rules the assembler's words are taken as they are; with them the words are
  // made from the decoded instructions, and only then is a PIN kept.
  if (rules == nullptr) {
    warrior.words = assembly.words;
  } else {
    for (const DecodedInstruction& instruction : assembly.instructions) {
      warrior.words.push_back(instruction.word());
    }
    warrior.pin = assembly.pin;
  }
  // The start was checked against the same limit above, so this cut cannot remove the instruction
  // where the warrior starts.
  if (warrior.words.size() > rules::kProgramCapacity) {
    warrior.words.resize(rules::kProgramCapacity);
  }
  return warrior;
}

std::optional<Warrior> loadSource(const std::string& path, std::uint32_t coreSize, const PlaySettings* rules,
                                  std::vector<std::string>& errors, std::vector<std::string>& warnings) {
  const SourceText source = readSourceFile(path);
  if (source.error) {
    errors.push_back(path + ": error: " + *source.error);
    return std::nullopt;
  }
  return assembleSource(path, source.text, coreSize, rules, errors, warnings);
}

// Takes the words out of `program`, which must not be used for them afterwards. Author, labels and
// PIN stay unset, and the start stays 0.
Warrior objectWarrior(const std::string& path, ObjectProgram&& program) {
  Warrior warrior;
  warrior.name = baseName(path);
  warrior.file = path;
  warrior.words = std::move(program.words);
  return warrior;
}

// What the '94 rules refuse of a loaded program: RET, and more words than
// MAXLENGTH.
std::optional<std::string> fault94(const Warrior& warrior, const PlaySettings& rules) {
  // Tested before the length, so a program with both faults is reported for its RET alone. The
  // instruction number counts from 0.
  if (const auto ret = firstRet(warrior.words)) {
    return warrior.file + ": error: instruction " + std::to_string(*ret) +
           " is a RET, which the '94 rules do not have";
  }
  const std::uint32_t maxLength = rules.settings.maxLength;
  if (warrior.words.size() > maxLength) {
    return warrior.file + ": error: " + std::to_string(warrior.words.size()) + " instructions, more than the " +
           std::to_string(maxLength) + " of MAXLENGTH";
  }
  return std::nullopt;
}

// The warnings of a loaded warrior, and its hash.
void finishWarrior(Warrior& warrior, std::uint32_t distance, std::vector<std::string>& warnings) {
  // A program exactly as long as the distance gets no warning: with a distance of 100, 100 words
  // pass silently and 101 are warned about.
  if (warrior.words.empty()) {
    warnings.push_back(warrior.file + ": warning: holds no instruction, so it loses every round");
  } else if (warrior.words.size() > distance) {
    warnings.push_back(warrior.file + ": warning: " + std::to_string(warrior.words.size()) +
                       " words, longer than the " + std::to_string(distance) +
                       "-word distance between programs: it can overlap its opponent");
  }
  // Comes last, when the words are already cut to what is loaded. Changing words, start or pin
  // after this would leave the hash stale.
  warrior.hash = contentHash(warrior.words, warrior.start, warrior.pin);
}

// Loads the warriors of one run; `rules` set for the '94 rules, whose core
// size is then the run's.
WarriorLoad loadAll(const std::vector<std::string>& paths, std::optional<std::uint32_t> requested,
                    const ObjectReader& readObject, const PlaySettings* rules) {
  WarriorLoad load;
  // Object files first: the first one readable sets the core size when no
  // --core-size does.
  std::vector<std::optional<Result<ObjectProgram>>> objects(paths.size());
  // Each slot matches the path of the same index and stays empty for a source, which is how the
  // second pass tells the two kinds apart.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (isObjectFileName(paths[i])) {
      objects[i] = readObject(paths[i]);
      // An empty origin means that no size is set yet, so later object files cannot replace the
      // first one's. With files for 8000 and then 8192, the run gets 8000 and the second file is
      // held against it below.
      if (rules == nullptr && !requested && load.coreSize.origin.empty() && objects[i]->ok()) {
        load.coreSize = {objects[i]->value().coreSize, paths[i]};
      }
    }
  }
  // The order of precedence: the '94 settings, then the requested size, then the object file's
  // size found above, then the default, whose origin stays empty.
  if (rules != nullptr) {
    load.coreSize = {rules->settings.coreSize, rules->coreSizeOrigin};
  } else if (requested) {
    load.coreSize = {*requested, "--core-size"};
  } else if (load.coreSize.origin.empty()) {
    load.coreSize = {rules::kDefaultCoreSize, ""};
  }
  // Used only for the length warning in finishWarrior.
  const std::uint32_t distance =
      rules != nullptr ? rules->settings.minDistance : static_cast<std::uint32_t>(rules::kMinimumDistance);

  // Errors of both kinds of file are added here and not while reading, which keeps them in the
  // order of the paths.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::optional<Warrior> warrior;
    if (objects[i]) {
      Result<ObjectProgram>& object = *objects[i];
      if (!object.ok()) {
        // Only the first line of the failure is kept, so a reader that fails must supply at least
        // one.
        load.errors.push_back(object.failure().lines.front());
      } else if (const auto sizeFault = objectCoreSizeFault(paths[i], object.value().coreSize, load.coreSize)) {
        load.errors.push_back(*sizeFault);
      } else {
        warrior = objectWarrior(paths[i], std::move(object.value()));
      }
    } else if (isCoreSize(load.coreSize.size)) {
      // Not reached when an object file gave the run a size that is no core size, as there is
      // nothing valid to assemble for.
      warrior = loadSource(paths[i], load.coreSize.size, rules, load.errors, load.warnings);
    }
    // Applies to sources and object files alike; the reset keeps a refused warrior from being
    // finished and added.
    if (warrior && rules != nullptr) {
      if (const auto refused = fault94(*warrior, *rules)) {
        load.errors.push_back(*refused);
        warrior.reset();
      }
    }
    if (warrior) {
      finishWarrior(*warrior, distance, load.warnings);
      load.warriors.push_back(std::move(*warrior));
    }
  }
  // All or nothing: when errors is empty, warriors[i] belongs to paths[i]. Warnings and the core
  // size are kept either way.
  if (!load.errors.empty()) {
    load.warriors.clear();
  }
  return load;
}

// Gives the overloaded readObjectProgram a single signature, since an overloaded name cannot be
// passed directly as an ObjectReader.
Result<ObjectProgram> readFromFile(const std::string& path) { return readObjectProgram(path); }

}  // namespace

bool isObjectFileName(const std::string& path) {
  // The comparison is strict, so a path that is just ".obj" counts as a source. Case matters too:
  // "a.OBJ" is a source.
  return path.size() > kObjectFileSuffix.size() && path.ends_with(kObjectFileSuffix);
}

Result<ObjectProgram> readObjectProgram(InputFile& file, const std::string& path) {
  // Header, core size and records are read in sequence from the same file position, so these steps
  // cannot be reordered. Testing for emptiness first gives an empty file its own message.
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
  // Stored as read; whether it suits the run is decided later, in loadAll.
  program.coreSize = *coreSize;
  std::uint8_t record[kRecordSize] = {};
  while (!file.atEnd()) {
    // With 8-byte records and 20 bytes left, two records are read whole and the third read gets 4
    // bytes, which refuses the file.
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
  const FileText bytes = readBoundedFile(path, read_bound::kObject, "an object file");
  if (bytes.error) {
    return fault(path, *bytes.error);
  }
  InputFile file;
  // `bytes` is declared before `file` and lives until the return, so the memory handed over here
  // stays valid while it is read.
  file.openBytes({reinterpret_cast<const std::uint8_t*>(bytes.text.data()), bytes.text.size()});
  return readObjectProgram(file, path);
}

WarriorLoad loadWarriors(const std::vector<std::string>& paths, std::optional<std::uint32_t> requested) {
  return loadAll(paths, requested, readFromFile, nullptr);
}

WarriorLoad loadWarriors(const std::vector<std::string>& paths, std::optional<std::uint32_t> requested,
                         const ObjectReader& readObject) {
  return loadAll(paths, requested, readObject, nullptr);
}

WarriorLoad loadWarriors(const std::vector<std::string>& paths, const PlaySettings& rules) {
  // No size is requested, because loadAll takes it from the rules.
  return loadAll(paths, std::nullopt, readFromFile, &rules);
}

WarriorLoad loadWarriors(const std::vector<std::string>& paths, const PlaySettings& rules, const ObjectReader& readObject) {
  return loadAll(paths, std::nullopt, readObject, &rules);
}

WarriorLoad loadSourceText(const std::string& label, const std::string& text, const PlaySettings& rules) {
  WarriorLoad load;
  load.coreSize = {rules.settings.coreSize, rules.coreSizeOrigin};
  // The last argument is false because `label` need not be a file name, so no warrior name is
  // derived from it.
  std::optional<Warrior> warrior =
      assembleSource(label, text, rules.settings.coreSize, &rules, load.errors, load.warnings, false);
  if (warrior) {
    if (const auto refused = fault94(*warrior, rules)) {
      load.errors.push_back(*refused);
    } else {
      finishWarrior(*warrior, rules.settings.minDistance, load.warnings);
      load.warriors.push_back(std::move(*warrior));
    }
  }
  if (!load.errors.empty()) {
    load.warriors.clear();
  }
  return load;
}

WarriorLoad loadSourceText(const std::string& label, const std::string& text, std::uint32_t coreSize) {
  WarriorLoad load;
  load.coreSize = {coreSize, ""};
  // Null rules: there is no fault94 step here, and a source that needs the '94 rules is already
  // refused by assembleSource.
  std::optional<Warrior> warrior = assembleSource(label, text, coreSize, nullptr, load.errors, load.warnings, false);
  if (warrior) {
    finishWarrior(*warrior, static_cast<std::uint32_t>(rules::kMinimumDistance), load.warnings);
    load.warriors.push_back(std::move(*warrior));
  }
  if (!load.errors.empty()) {
    load.warriors.clear();
  }
  return load;
}

SingleWarriorLoad loadWarrior(const std::string& path, std::uint32_t coreSize) {
  // The size is passed as the requested one, so it outranks the size in an object file, which must
  // then agree with it.
  WarriorLoad load = loadWarriors({path}, coreSize);
  SingleWarriorLoad single;
  // With one path there is at most one warrior; after an error there is none, and `warrior` stays
  // unset.
  if (!load.warriors.empty()) {
    single.warrior = std::move(load.warriors.front());
  }
  single.errors = std::move(load.errors);
  single.warnings = std::move(load.warnings);
  return single;
}

std::uint64_t contentHash(const std::vector<Instruction>& words, std::uint32_t start,
                          std::optional<std::int64_t> pin) {
  constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t hash = kOffsetBasis;
  // The xor must come before the multiplication, as FNV-1a has it. The product wraps modulo 2^64,
  // which unsigned arithmetic defines.
  auto addByte = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= kPrime;
  };
  // Hashes the encoded record rather than the Instruction's memory, so the result does not depend
  // on how the type is laid out.
  for (const Instruction& word : words) {
    std::uint8_t bytes[kRecordSize];
    encodeRecord(word, bytes);
    for (std::uint8_t byte : bytes) {
      addByte(byte);
    }
  }
  // Lowest byte first on every machine: a start of 258 adds the bytes 2, 1, 0, 0.
  for (int shift = 0; shift < 32; shift += 8) {
    addByte(static_cast<std::uint8_t>(start >> shift));
  }
  // A missing PIN adds no bytes, while a PIN of 0 adds eight zero bytes, so the two are hashed
  // differently.
  if (pin) {
    // Made unsigned so that the shifts work on the plain bit pattern: a PIN of -1 adds eight bytes
    // of 0xff.
    const auto bits = static_cast<std::uint64_t>(*pin);
    for (int shift = 0; shift < 64; shift += 8) {
      addByte(static_cast<std::uint8_t>(bits >> shift));
    }
  }
  return hash;
}

std::string hashText(std::uint64_t hash) {
  // Sixteen digits and the terminating null. Leading zeros are kept, so 255 becomes
  // "00000000000000ff".
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}
