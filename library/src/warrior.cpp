/*
 * Makes warriors from source text, files or saved bytes, and writes them back to bytes as JSON.
 * assemble and load resolve the settings, call the loader and end in made, which either throws the
 * messages as an AssemblyError or wraps the first warrior in a shared, constant Impl. fromBytes
 * builds its Impl itself and accepts a program only if its recomputed hash matches the stored one.
 * The accessors read through impl(), which refuses an empty warrior.
 */
#include "zun/warrior.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "diagnostic.h"
#include "internal.h"
#include "object_file.h"
#include "rules.h"
#include "version.h"

namespace zun {

namespace {

// A message of the warrior loader about `file`, "FILE:LINE:COLUMN: error:
// MESSAGE" or "FILE: warning: MESSAGE", back in its parts.
Diagnostic parsed(const std::string& file, const std::string& text) {
  Diagnostic diagnostic;
  diagnostic.file = file;
  // The whole text is the message until a known form is recognised, so an unexpected line is
  // passed on uncut.
  diagnostic.message = text;
  if (!text.starts_with(file)) {
    return diagnostic;
  }
  std::size_t at = file.size();
  // Reads a colon and the digits after it, and moves `at` past them only on success. A colon
  // without a digit, as in ": error: ", is left for the severity check.
  const auto number = [&](int& value) {
    if (at >= text.size() || text[at] != ':' || at + 1 >= text.size() ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
      return false;
    }
    std::size_t end = at + 1;
    value = 0;
    // The bound keeps value within an int: the last step gives at most 99999999 * 10 + 9 =
    // 999999999. Digits beyond it stay unread, so no severity word matches and the text is kept
    // whole.
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && value < 100000000) {
      value = value * 10 + (text[end] - '0');
      ++end;
    }
    at = end;
    return true;
  };
  const std::size_t afterFile = at;
  int line = 0;
  int column = 0;
  // Line and column count only together. "a.red:12:5: error: bad" gives 12, 5 and "bad", while
  // "a.red: warning: odd" gives 0 and 0. The position is put back because the line may have been
  // read before the column failed.
  if (!(number(line) && number(column))) {
    at = afterFile;
    line = column = 0;
  }
  for (const auto& [word, severity] :
       {std::pair{": error: ", Diagnostic::Severity::Error}, std::pair{": warning: ", Diagnostic::Severity::Warning}}) {
    if (text.compare(at, std::string_view(word).size(), word) == 0) {
      diagnostic.severity = severity;
      diagnostic.line = line;
      diagnostic.column = column;
      diagnostic.message = text.substr(at + std::string_view(word).size());
      return diagnostic;
    }
  }
  return diagnostic;
}

// The severity is that of the list a line came from, so it is right even for a line that parsed
// could not take apart.
std::vector<Diagnostic> parsedAll(const std::string& file, const std::vector<std::string>& lines,
                                  Diagnostic::Severity severity) {
  std::vector<Diagnostic> diagnostics;
  for (const std::string& line : lines) {
    Diagnostic diagnostic = parsed(file, line);
    diagnostic.severity = severity;
    diagnostics.push_back(std::move(diagnostic));
  }
  return diagnostics;
}

Warrior made(WarriorLoad&& load, const std::string& file, const Settings& settings, ChosenSettings&& chosen) {
  std::vector<Diagnostic> diagnostics = parsedAll(file, load.errors, Diagnostic::Severity::Error);
  std::vector<Diagnostic> warnings = parsedAll(file, load.warnings, Diagnostic::Severity::Warning);
  // A load can also end with no errors and no warrior, which counts as a failure too. Errors come
  // before warnings in what is thrown.
  if (!diagnostics.empty() || load.warriors.empty()) {
    diagnostics.insert(diagnostics.end(), warnings.begin(), warnings.end());
    throw AssemblyError(std::move(diagnostics));
  }
  auto impl = std::make_shared<Warrior::Impl>();
  impl->warrior = std::move(load.warriors.front());
  impl->settings = settings;
  impl->rules = chosen.rules;
  // The size the loader reports replaces the chosen one: load names no size when the settings have
  // none, so the default in chosen.rules need not be the one used.
  impl->rules.coreSize = load.coreSize.size;
  // hill stays unset for the object format's rules, and playAll passes it on as it is to choose
  // the match rules.
  if (chosen.rules94) {
    impl->hill = chosen.rules94->settings;
  }
  impl->warnings = std::move(warnings);
  return Warrior(std::move(impl));
}

}  // namespace

std::string Diagnostic::text() const {
  ::Diagnostic internal;
  internal.severity = severity == Severity::Error ? ::Diagnostic::Severity::Error : ::Diagnostic::Severity::Warning;
  internal.message = message;
  const std::string name = file.empty() ? "<source>" : file;
  if (line == 0) {
    return name + (severity == Severity::Error ? ": error: " : ": warning: ") + message;
  }
  internal.line = line;
  internal.column = column;
  return formatDiagnostic(name, internal);
}

// The base class is initialised before diagnostics_, so the lambda reads the parameter before it
// is moved from. Only errors make up what(); warnings remain in the list.
AssemblyError::AssemblyError(std::vector<Diagnostic> diagnostics)
    : Error([&] {
        std::string text;
        for (const Diagnostic& diagnostic : diagnostics) {
          if (diagnostic.severity == Diagnostic::Severity::Error) {
            if (!text.empty()) {
              text += '\n';
            }
            text += diagnostic.text();
          }
        }
        // The fallback serves a failure that came with warnings only or with no messages at all.
        return text.empty() ? std::string("the warrior does not assemble") : text;
      }()),
      diagnostics_(std::move(diagnostics)) {}

Warrior::Warrior(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

const Warrior::Impl& Warrior::impl() const {
  if (!impl_) {
    throw Error("not a warrior: one moved from, or never made");
  }
  return *impl_;
}

// The references returned here and below point into the shared Impl, so they last as long as some
// copy of the warrior does.
const std::string& Warrior::name() const { return impl().warrior.name; }
const std::string& Warrior::author() const { return impl().warrior.author; }
const std::string& Warrior::file() const { return impl().warrior.file; }
std::uint32_t Warrior::length() const { return static_cast<std::uint32_t>(impl().warrior.words.size()); }
std::uint32_t Warrior::start() const { return impl().warrior.start; }
std::optional<std::int64_t> Warrior::pin() const { return impl().warrior.pin; }
std::uint64_t Warrior::hash() const { return impl().warrior.hash; }
std::string Warrior::hashText() const { return ::hashText(impl().warrior.hash); }
const std::vector<Diagnostic>& Warrior::warnings() const { return impl().warnings; }
const Settings& Warrior::settings() const { return impl().settings; }
const Rules& Warrior::rules() const { return impl().rules; }

namespace {

using Json = nlohmann::json;

Json diagnosticJson(const Diagnostic& diagnostic) {
  return {{"error", diagnostic.severity == Diagnostic::Severity::Error},
          {"file", diagnostic.file},
          {"line", diagnostic.line},
          {"column", diagnostic.column},
          {"message", diagnostic.message}};
}

}  // namespace

std::string Warrior::toBytes() const {
  const ::Warrior& warrior = impl().warrior;
  const Settings& settings = impl().settings;
  Json words = Json::array();
  for (const Instruction& word : warrior.words) {
    // A word's record is packed into one number with the first byte lowest: bytes 01 02 and then
    // zeros give 0x0201 = 513. This needs kRecordSize to be at most 8, and fromBytes unpacks in
    // the same order.
    std::uint8_t record[kRecordSize];
    encodeRecord(word, record);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kRecordSize; ++i) {
      value |= static_cast<std::uint64_t>(record[i]) << (8 * i);
    }
    words.push_back(value);
  }
  Json values = Json::array();
  for (const auto& [name, value] : settings.values) {
    // Each value is a two-element array and not an object key, which keeps the order and any
    // repeated name.
    values.push_back({name, value});
  }
  Json warnings = Json::array();
  for (const Diagnostic& warning : impl().warnings) {
    warnings.push_back(diagnosticJson(warning));
  }
  // An unset option is written as null, which fromBytes reads back as unset, so it stays distinct
  // from 0.
  const auto optional = [](const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(); };
  // The keys must match those fromBytes reads. The outer core_size is the resolved one, which the
  // settings may not name; the other rules are not stored, as fromBytes works them out from the
  // settings.
  const Json document = {
      {"zun", std::string(kVersion)},
      {"name", warrior.name},
      {"author", warrior.author},
      {"file", warrior.file},
      {"words", words},
      {"start", warrior.start},
      {"pin", optional(warrior.pin)},
      {"hash", warrior.hash},
      {"settings",
       {{"hill", settings.hill},
        {"core_size", optional(settings.coreSize)},
        {"max_processes", optional(settings.maxProcesses)},
        {"max_cycles", optional(settings.maxCycles)},
        {"max_length", optional(settings.maxLength)},
        {"min_distance", optional(settings.minDistance)},
        {"pspace_size", optional(settings.pSpaceSize)},
        {"hill_arithmetic", settings.hillArithmetic},
        {"c_arithmetic", settings.cArithmetic},
        {"values", values}}},
      {"core_size", impl().rules.coreSize},
      {"warnings", warnings},
  };
  return document.dump();
}

Warrior Warrior::fromBytes(std::string_view bytes) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the first check below.
  const Json document = Json::parse(bytes, nullptr, false);
  try {
    if (!document.is_object() || document.value("zun", "") != std::string(kVersion)) {
      throw Error("not a warrior of libzun " + std::string(kVersion));
    }
    const auto optional = [](const Json& value) {
      return value.is_null() ? std::optional<std::int64_t>() : std::optional<std::int64_t>(value.get<std::int64_t>());
    };
    // at() throws for a missing key and get() for a wrong type. Both are Json exceptions, which
    // the catch below turns into zun::Error; an Error thrown inside the block passes through
    // unchanged.
    const Json& given = document.at("settings");
    Settings settings;
    settings.hill = given.at("hill").get<std::string>();
    settings.coreSize = optional(given.at("core_size"));
    settings.maxProcesses = optional(given.at("max_processes"));
    settings.maxCycles = optional(given.at("max_cycles"));
    settings.maxLength = optional(given.at("max_length"));
    settings.minDistance = optional(given.at("min_distance"));
    settings.pSpaceSize = optional(given.at("pspace_size"));
    settings.hillArithmetic = given.at("hill_arithmetic").get<bool>();
    settings.cArithmetic = given.at("c_arithmetic").get<bool>();
    for (const Json& value : given.at("values")) {
      settings.values.emplace_back(value.at(0).get<std::string>(), value.at(1).get<std::int64_t>());
    }
    // The rules are resolved anew, so settings that choose refuses are refused here as well.
    ChosenSettings chosen = choose(settings);
    auto impl = std::make_shared<Impl>();
    ::Warrior& warrior = impl->warrior;
    warrior.name = document.at("name").get<std::string>();
    warrior.author = document.at("author").get<std::string>();
    warrior.file = document.at("file").get<std::string>();
    for (const Json& value : document.at("words")) {
      const auto bits = value.get<std::uint64_t>();
      std::uint8_t record[kRecordSize];
      for (std::size_t i = 0; i < kRecordSize; ++i) {
        record[i] = static_cast<std::uint8_t>(bits >> (8 * i));
      }
      warrior.words.push_back(decodeRecord(record));
    }
    warrior.start = document.at("start").get<std::uint32_t>();
    warrior.pin = optional(document.at("pin"));
    // Computed from the program just read, then compared with the stored value, so changed words,
    // start or PIN are noticed. Names are not part of it.
    warrior.hash = contentHash(warrior.words, warrior.start, warrior.pin);
    // The start must name a loaded word: with 3 words, 2 passes and 3 does not. An empty program
    // may only start at 0.
    const bool startInside = warrior.start < warrior.words.size() || (warrior.words.empty() && warrior.start == 0);
    if (warrior.hash != document.at("hash").get<std::uint64_t>() || !startInside ||
        warrior.words.size() > rules::kProgramCapacity) {
      throw Error("not a warrior of libzun: its program does not match its hash");
    }
    impl->settings = settings;
    impl->rules = chosen.rules;
    impl->rules.coreSize = document.at("core_size").get<std::uint32_t>();
    if (chosen.rules94) {
      impl->hill = chosen.rules94->settings;
      // With a hill the size follows from the settings, so the stored one must agree. Without a
      // hill it may have come from an object file and is taken as stored.
      if (impl->rules.coreSize != impl->hill->coreSize) {
        throw Error("not a warrior of libzun: its core size is not its settings'");
      }
    }
    for (const Json& warning : document.at("warnings")) {
      impl->warnings.push_back(
          Diagnostic{warning.at("error").get<bool>() ? Diagnostic::Severity::Error : Diagnostic::Severity::Warning,
                     warning.at("file").get<std::string>(), warning.at("line").get<int>(),
                     warning.at("column").get<int>(), warning.at("message").get<std::string>()});
    }
    return Warrior(std::move(impl));
  } catch (const Json::exception&) {
    throw Error("not a warrior of libzun " + std::string(kVersion));
  }
}

Warrior assemble(std::string_view source, const Settings& settings, const std::string& file) {
  ChosenSettings chosen = choose(settings);
  const std::string text(source);
  WarriorLoad load =
      chosen.rules94 ? loadSourceText(file, text, *chosen.rules94) : loadSourceText(file, text, chosen.rules.coreSize);
  // The name is set before made, after which the warrior is constant. "bots/imp.red" gives "imp";
  // with no file name it stays empty.
  if (!load.warriors.empty() && load.warriors.front().name.empty() && !file.empty()) {
    // Named as Zuntour names a source file without a ;name line.
    load.warriors.front().name = std::filesystem::path(file).stem().string();
  }
  return made(std::move(load), file, settings, std::move(chosen));
}

Warrior load(const std::string& path, const Settings& settings) {
  ChosenSettings chosen = choose(settings);
  // Left unset when the settings name no core size, so the loader is not held to the default. made
  // then records the size it reports.
  std::optional<std::uint32_t> coreSize;
  if (settings.coreSize) {
    coreSize = chosen.rules.coreSize;
  }
  WarriorLoad load = chosen.rules94 ? loadWarriors({path}, *chosen.rules94) : loadWarriors({path}, coreSize);
  return made(std::move(load), path, settings, std::move(chosen));
}

}  // namespace zun
