// The assembler on any text. The input's first line holds the parameters
// and the rest is the source:
//
//   CORESIZE [NAME=VALUE]...
//   source lines
//
// CORESIZE is decimal; a value outside 1 ... the largest core size is folded
// into that range, and a missing one means the default size.
//
// Properties, besides the absence of crashes and sanitizer reports:
// - every diagnostic's line and column lie inside the source (a column may
//   point just past the end of its line);
// - assembling the same source again gives the same result;
// - every word of an accepted program holds named fields and residues of the
//   core size, and its listing text, with the labels of each word in front,
//   assembles to the same words and labels.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assembler.h"
#include "fuzz_check.h"
#include "instruction_text.h"
#include "rules.h"

namespace {

struct Parameters {
  std::uint32_t coreSize = rules::kDefaultCoreSize;
  std::vector<std::string> definitions;  // NAME=VALUE
};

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

Parameters parseParameters(std::string_view line) {
  Parameters parameters;
  const std::vector<std::string_view> parts = words(line);
  if (parts.empty()) {
    return parameters;
  }
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : parts.front()) {
    if (c < '0' || c > '9' || digits == 12) break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    ++digits;
  }
  if (digits > 0) {
    parameters.coreSize = value >= 1 && value <= rules::kLargestCoreSize
                              ? static_cast<std::uint32_t>(value)
                              : static_cast<std::uint32_t>(value % rules::kLargestCoreSize + 1);
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    parameters.definitions.emplace_back(parts[i]);
  }
  return parameters;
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
    fuzzCheck(diagnostic.line >= 1 && static_cast<std::size_t>(diagnostic.line) <= lineCount,
              "a diagnostic's line lies inside the source", describe(diagnostic));
    const std::size_t length = lines.empty() ? 0 : lines[diagnostic.line - 1].size();
    fuzzCheck(diagnostic.column >= 1 && static_cast<std::size_t>(diagnostic.column) <= length + 1,
              "a diagnostic's column lies inside its line", describe(diagnostic));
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

void checkWords(const Assembly& assembly, std::uint32_t coreSize) {
  for (const Instruction& word : assembly.words) {
    const bool named = word.opcode() <= Opcode::RET && word.modifier() != Modifier::None &&
                       word.aMode() <= AddressMode::PostIncrement && word.bMode() <= AddressMode::PostIncrement;
    fuzzCheck(named, "an assembled word has named fields", instructionText(word, coreSize, 0));
    fuzzCheck(word.aField() < coreSize && word.bField() < coreSize,
              "an assembled word's fields are residues of the core size", instructionText(word, coreSize, 0));
  }
}

// The listing's text of every word, preceded by the labels that name it.
std::string relisted(const Assembly& assembly, std::uint32_t coreSize) {
  std::string text;
  std::size_t label = 0;
  for (std::size_t i = 0; i < assembly.words.size(); ++i) {
    for (; label < assembly.labels.size() && assembly.labels[label].instruction == i; ++label) {
      text += assembly.labels[label].name;
      text += ' ';
    }
    text += instructionText(assembly.words[i], coreSize, 0);
    text += '\n';
  }
  return text;
}

void checkRelisting(const Assembly& assembly, std::uint32_t coreSize) {
  const std::string listing = relisted(assembly, coreSize);
  const Assembly again = assemble(listing, coreSize);
  if (!again.succeeded()) {
    std::string detail = listing;
    for (const Diagnostic& diagnostic : again.diagnostics) {
      detail += describe(diagnostic) + "\n";
    }
    fuzzFailure("the listing of an accepted program assembles", detail);
  }
  fuzzCheck(again.words == assembly.words, "the listing assembles to the same words", listing);
  fuzzCheck(sameLabels(again.labels, assembly.labels), "the listing assembles to the same labels", listing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const Parameters parameters = parseParameters(input.substr(0, lineEnd));
  const std::string_view source = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

  AssemblyOptions options;
  options.coreSize = parameters.coreSize;
  for (const std::string& definition : parameters.definitions) {
    // NAME=VALUE with a value of up to 18 digits and a sign; others are left out.
    const std::size_t equals = definition.find('=');
    const std::string value = equals == std::string::npos ? "1" : definition.substr(equals + 1);
    const std::size_t sign = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    if (value.size() > sign && value.size() - sign <= 18 &&
        value.find_first_not_of("0123456789", sign) == std::string::npos) {
      options.definitions.push_back({definition.substr(0, equals), std::stoll(value)});
    }
  }
  const Assembly assembly = assemble(source, options);
  checkPositions(assembly, source);

  const Assembly again = assemble(source, options);
  fuzzCheck(again.words == assembly.words && sameLabels(again.labels, assembly.labels) &&
                sameDiagnostics(again.diagnostics, assembly.diagnostics),
            "assembling a source twice gives the same result");

  if (assembly.succeeded()) {
    checkWords(assembly, parameters.coreSize);
    checkRelisting(assembly, parameters.coreSize);
  }
  return 0;
}
