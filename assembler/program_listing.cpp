/*
 * Turns an assembled program into text by appending to one string that the caller gets back;
 * nothing is written out here. The listing and the load file take their field width from the core
 * size and print instructions through the same call under the '94 rules, so an instruction reads
 * alike in both. The listing adds addresses, the start mark and labels, while the load file gives
 * the start and PIN as pseudo-ops.
 */
#include "program_listing.h"

#include <string_view>

#include "instruction_text.h"
#include "text_output.h"

namespace {

constexpr std::string_view kStartMark = ">";
constexpr std::string_view kLabelGap = "     ";

// Pads the title to 11 columns, so "Core size:" (10 characters) gets one blank and "PIN:" seven. A
// title must be no longer than 11, as the subtraction is unsigned and would wrap.
void appendField(std::string& text, std::string_view title, std::string_view value) {
  text += title;
  text.append(11 - title.size(), ' ');
  text += value.empty() ? "(none)" : value;
  text += '\n';
}

std::string settingsText(const HillSettings& settings) {
  return std::string(settings.name) + ": " + std::to_string(settings.maxProcesses) + " processes, " +
         std::to_string(settings.maxCycles) + " cycles, length " + std::to_string(settings.maxLength) +
         ", distance " + std::to_string(settings.minDistance) + ", P-space " +
         (settings.pSpaceSize == 0 ? std::string("none") : std::to_string(settings.pSpaceSize));
}

}  // namespace

std::string programListing(const Assembly& assembly, const HillSettings& settings, bool showSettings) {
  const std::uint32_t coreSize = settings.coreSize;
  std::string text;
  appendField(text, "Name:", assembly.name);
  appendField(text, "Author:", assembly.author);
  appendField(text, "Core size:", std::to_string(coreSize));
  appendField(text, "Start:", std::to_string(assembly.start));
  if (showSettings) {
    appendField(text, "Settings:", settingsText(settings));
  }
  if (assembly.needs94) {
    appendField(text, "Rules:",
                "'94 (" + assembly.needs94->what + " on line " + std::to_string(assembly.needs94->line) + ")");
  }
  // Depends only on the program having a PIN, not on showSettings; the same goes for the rules
  // above.
  if (assembly.pin) {
    appendField(text, "PIN:", std::to_string(*assembly.pin));
  }
  const std::int32_t width = fieldWidthFor(coreSize);
  std::size_t label = 0;
  for (std::size_t i = 0; i < assembly.instructions.size(); ++i) {
    text += i == assembly.start ? kStartMark : " ";
    appendPadded(text, static_cast<std::int64_t>(i), width);
    text += ':';
    appendInstructionText(text, assembly.instructions[i].word(), coreSize, width, Rules::icws94);
    bool first = true;
    // The index carries on from one instruction to the next, so labels must be in order of their
    // instruction: one out of order would hold back every label after it.
    for (; label < assembly.labels.size() && assembly.labels[label].instruction == i; ++label) {
      text += first ? kLabelGap : " ";
      text += assembly.labels[label].name;
      first = false;
    }
    text += '\n';
  }
  return text;
}

std::string loadFileText(const Assembly& assembly, std::uint32_t coreSize) {
  std::string text = ";redcode-94\n";
  if (!assembly.name.empty()) text += ";name " + assembly.name + "\n";
  if (!assembly.author.empty()) text += ";author " + assembly.author + "\n";
  text += ";assert CORESIZE == " + std::to_string(coreSize) + "\n";
  text += "   ORG     " + std::to_string(assembly.start) + "\n";
  if (assembly.pin) text += "   PIN     " + std::to_string(*assembly.pin) + "\n";
  const std::int32_t width = fieldWidthFor(coreSize);
  for (const DecodedInstruction& instruction : assembly.instructions) {
    appendInstructionText(text, instruction.word(), coreSize, width, Rules::icws94);
    text += '\n';
  }
  text += "   END\n";
  return text;
}
