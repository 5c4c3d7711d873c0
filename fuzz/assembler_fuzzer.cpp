// The assembler on any text. The input's first line holds the parameters
// and the rest is the source:
//
//   CORESIZE [@HILL] [+hills] [NAME=VALUE | NAME]...
//   source lines
//
// CORESIZE is decimal; a value outside 1 ... the largest core size is folded
// into that range, and a missing one means the default size. A word @HILL
// picks the settings of a hill ("@tiny"; an unknown name is ignored), whose
// core size counts when the line gives none. The word +hills takes the
// hills' reading of sums (--hill-arithmetic). The other words are
// definitions, as "-D" gives them: NAME with a signed decimal VALUE, or 1
// without one.
//
// Properties, besides the absence of crashes and sanitizer reports:
// - every diagnostic's line and column, and its note's, lie inside the
//   source (a column may point just past the end of its line);
// - assembling the same source again gives the same result;
// - every instruction of an accepted program holds fields that are residues
//   of the core size, its words are those of its instructions when it needs
//   no '94 rules (and there are none when it does), and its listing text,
//   with the labels of each instruction in front, its start, P-space
//   identifier, name and author, assembles to the same program, and so does
//   its load file (but for the labels, which a load file does not hold),
//   unless it uses RET. Both are read in the '94 language, which their
//   modifiers need whatever the settings' language.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assembler.h"
#include "fuzz_check.h"
#include "hill_settings.h"
#include "instruction_text.h"
#include "program_listing.h"
#include "rules.h"

namespace {


bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) result.push_back(line.substr(start, i - start));
  }
  return result;
}

// The value of the leading decimal digits of `text`, held at the largest
// 64-bit value when there are more; nothing when it starts with none.
std::optional<std::int64_t> leadingNumber(std::string_view text) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const int digit = text[digits] - '0';
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return digits > 0 ? std::optional(value) : std::nullopt;
}

// NAME=VALUE, or NAME alone for the value 1. A VALUE held at the largest
// value and negated gives the smallest.
Definition parseDefinition(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    return {std::string(text), 1};
  }
  std::string_view value = text.substr(equals + 1);
  const bool negative = value.starts_with('-');
  if (negative) value.remove_prefix(1);
  const std::int64_t magnitude = leadingNumber(value).value_or(0);
  const std::int64_t signedValue =
      !negative ? magnitude
                : magnitude == std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::min()
                                                                          : -magnitude;
  return {std::string(text.substr(0, equals)), signedValue};
}

AssemblyOptions parseParameters(std::string_view line) {
  AssemblyOptions options;
  const std::vector<std::string_view> parts = words(line);
  if (parts.empty()) {
    return options;
  }
  const std::optional<std::int64_t> size = leadingNumber(parts.front());
  for (std::size_t i = size ? 1 : 0; i < parts.size(); ++i) {
    if (parts[i] == "+hills") {
      options.hillArithmetic = true;
    } else if (parts[i].starts_with('@')) {
      if (const std::optional<HillSettings> hill = findHill(parts[i].substr(1))) {
        options.settings = *hill;
        options.coreSize = hill->coreSize;
      }
    } else if (i > 0) {
      options.definitions.push_back(parseDefinition(parts[i]));
    }
  }
  if (size) {
    const auto largest = static_cast<std::int64_t>(rules::kLargestCoreSize);
    options.coreSize = static_cast<std::uint32_t>(*size >= 1 && *size <= largest ? *size : *size % largest + 1);
    // As Zunasm -s gives it, with the P-space size that goes with it.
    SettingValues values;
    values.coreSize = options.coreSize;
    options.settings = chooseSettings(options.settings, values);
  }
  return options;
}

// The lines of `source` as the assembler counts them: split at LF, CR LF or
// a lone CR, with no empty line after a final line end; a byte order mark
// at the start is no part of the first line.
std::vector<std::string_view> sourceLines(std::string_view source) {
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  std::vector<std::string_view> lines;
  std::size_t position = 0;
  while (position < source.size()) {
    std::size_t end = source.find_first_of("\r\n", position);
    if (end == std::string_view::npos) end = source.size();
    lines.push_back(source.substr(position, end - position));
    position = end + (source.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

std::string describe(const Diagnostic& diagnostic) {
  return formatDiagnostic("source", diagnostic);
}

void checkPositions(const Assembly& assembly, std::string_view source) {
  const std::vector<std::string_view> lines = sourceLines(source);
  // An empty source is reported at line 1, column 1.
  const std::size_t lineCount = lines.empty() ? 1 : lines.size();
  for (const Diagnostic& diagnostic : assembly.diagnostics) {
    // The message's place and its note's.
    std::vector<std::pair<int, int>> places{{diagnostic.line, diagnostic.column}};
    if (diagnostic.note) places.emplace_back(diagnostic.note->line, diagnostic.note->column);
    for (const auto& [line, column] : places) {
      fuzzCheck(line >= 1 && static_cast<std::size_t>(line) <= lineCount, "a diagnostic's line lies inside the source",
                describe(diagnostic));
      const std::size_t length = lines.empty() ? 0 : lines[static_cast<std::size_t>(line) - 1].size();
      fuzzCheck(column >= 1 && static_cast<std::size_t>(column) <= length + 1,
                "a diagnostic's column lies inside its line", describe(diagnostic));
    }
  }
}

bool sameLabels(const std::vector<LabelEntry>& a, const std::vector<LabelEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].instruction != b[i].instruction) return false;
  }
  return true;
}

bool sameDiagnostics(const std::vector<Diagnostic>& a, const std::vector<Diagnostic>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].severity != b[i].severity || a[i].line != b[i].line || a[i].column != b[i].column ||
        a[i].message != b[i].message) {
      return false;
    }
  }
  return true;
}

void checkInstructions(const Assembly& assembly, std::uint32_t coreSize) {
  bool needs94 = assembly.pin.has_value();
  for (const DecodedInstruction& instruction : assembly.instructions) {
    fuzzCheck(instruction.aField < coreSize && instruction.bField < coreSize,
              "an assembled instruction's fields are residues of the core size",
              instructionText(instruction.word(), coreSize, 0, Rules::icws94));
    needs94 = needs94 || needs94Rules(instruction);
  }
  fuzzCheck(needs94 == assembly.needs94.has_value(), "a program needs the '94 rules exactly when it uses them");
  if (needs94) {
    fuzzCheck(assembly.words.empty(), "a program that needs the '94 rules has no object file words");
    return;
  }
  fuzzCheck(assembly.words.size() == assembly.instructions.size(), "every instruction has its word");
  for (std::size_t i = 0; i < assembly.words.size(); ++i) {
    const Instruction& word = assembly.words[i];
    const bool named = instruction_set::inObjectFormat(word.opcode()) && word.modifier() != Modifier::None &&
                       instruction_set::inObjectFormat(word.aMode()) && instruction_set::inObjectFormat(word.bMode());
    fuzzCheck(named && word == assembly.instructions[i].word(),
              "an assembled word holds the named fields of its instruction",
              instructionText(assembly.instructions[i].word(), coreSize, 0, Rules::icws94));
  }
}

// The listing's text of every word, preceded by the labels that name it,
// with the program's name, author and start. Each label ends in ':', which
// keeps it a label even when it is an opcode's name followed by another
// label.
std::string relisted(const Assembly& assembly, std::uint32_t coreSize) {
  std::string text;
  if (!assembly.name.empty()) {
    text += ";name " + assembly.name + "\n";
  }
  if (!assembly.author.empty()) {
    text += ";author " + assembly.author + "\n";
  }
  if (assembly.start != 0) {
    text += "ORG " + std::to_string(assembly.start) + "\n";
  }
  if (assembly.pin) {
    text += "PIN " + std::to_string(*assembly.pin) + "\n";
  }
  std::size_t label = 0;
  for (std::size_t i = 0; i < assembly.instructions.size(); ++i) {
    for (; label < assembly.labels.size() && assembly.labels[label].instruction == i; ++label) {
      text += assembly.labels[label].name;
      text += ": ";
    }
    text += instructionText(assembly.instructions[i].word(), coreSize, 0, Rules::icws94);
    text += '\n';
  }
  return text;
}

// The options that read a listing or a load file: those of the program, in
// the '94 language.
AssemblyOptions readingOptions(const AssemblyOptions& options) {
  AssemblyOptions reading = options;
  reading.settings.language = Language::redcode94;
  return reading;
}

void checkLoadFile(const Assembly& assembly, const AssemblyOptions& options) {
  if (assembly.onlyZunak) {
    return;
  }
  const std::string loadFile = loadFileText(assembly, options.coreSize);
  // The load file holds numbers only; its ";assert" checks the core size.
  AssemblyOptions reading = readingOptions(options);
  reading.definitions.clear();
  const Assembly again = assemble(loadFile, reading);
  if (!again.succeeded()) {
    std::string detail = loadFile;
    for (const Diagnostic& diagnostic : again.diagnostics) {
      detail += describe(diagnostic) + "\n";
    }
    fuzzFailure("the load file of an accepted program assembles", detail);
  }
  fuzzCheck(again.instructions == assembly.instructions && again.start == assembly.start &&
                again.pin == assembly.pin && again.name == assembly.name && again.author == assembly.author,
            "the load file assembles to the same instructions, start, P-space identifier, name and author", loadFile);
}

void checkRelisting(const Assembly& assembly, const AssemblyOptions& options) {
  const std::string listing = relisted(assembly, options.coreSize);
  const Assembly again = assemble(listing, readingOptions(options));
  if (!again.succeeded()) {
    std::string detail = listing;
    for (const Diagnostic& diagnostic : again.diagnostics) {
      detail += describe(diagnostic) + "\n";
    }
    fuzzFailure("the listing of an accepted program assembles", detail);
  }
  fuzzCheck(again.instructions == assembly.instructions && again.words == assembly.words,
            "the listing assembles to the same instructions and words", listing);
  fuzzCheck(sameLabels(again.labels, assembly.labels), "the listing assembles to the same labels", listing);
  fuzzCheck(again.start == assembly.start && again.pin == assembly.pin && again.name == assembly.name &&
                again.author == assembly.author,
            "the listing assembles to the same start, P-space identifier, name and author", listing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const AssemblyOptions options = parseParameters(input.substr(0, lineEnd));
  const std::string_view source = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

  const Assembly assembly = assemble(source, options);
  checkPositions(assembly, source);

  const Assembly again = assemble(source, options);
  fuzzCheck(again.instructions == assembly.instructions && again.words == assembly.words &&
                again.start == assembly.start && again.pin == assembly.pin &&
                sameLabels(again.labels, assembly.labels) && sameDiagnostics(again.diagnostics, assembly.diagnostics),
            "assembling a source twice gives the same result");

  if (assembly.succeeded()) {
    checkInstructions(assembly, options.coreSize);
    checkRelisting(assembly, options);
    checkLoadFile(assembly, options);
  }
  return 0;
}
