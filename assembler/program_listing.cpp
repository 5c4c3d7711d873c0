#include "program_listing.h"

#include <string_view>

#include "instruction_text.h"
#include "text_output.h"

namespace {

constexpr std::string_view kStartMark = ">";
constexpr std::string_view kLabelGap = "     ";

void appendField(std::string& text, std::string_view title, std::string_view value) {
  text += title;
  text.append(11 - title.size(), ' ');
  text += value.empty() ? "(none)" : value;
  text += '\n';
}

}  // namespace

std::string programListing(const Assembly& assembly, std::uint32_t coreSize) {
  std::string text;
  appendField(text, "Name:", assembly.name);
  appendField(text, "Author:", assembly.author);
  appendField(text, "Core size:", std::to_string(coreSize));
  appendField(text, "Start:", std::to_string(assembly.start));
  const std::int32_t width = fieldWidthFor(coreSize);
  std::size_t label = 0;
  for (std::size_t i = 0; i < assembly.words.size(); ++i) {
    text += i == assembly.start ? kStartMark : " ";
    appendPadded(text, static_cast<std::int64_t>(i), width);
    text += ':';
    text += instructionText(assembly.words[i], coreSize, width);
    bool first = true;
    for (; label < assembly.labels.size() && assembly.labels[label].instruction == i; ++label) {
      text += first ? kLabelGap : " ";
      text += assembly.labels[label].name;
      first = false;
    }
    text += '\n';
  }
  return text;
}
