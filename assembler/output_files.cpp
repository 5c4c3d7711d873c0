/*
 * Builds a map file's text: after the object-file start, labels follow in list order, each name
 * unescaped.
 */
#include "output_files.h"

std::string mapFileContents(const std::vector<LabelEntry>& labels, std::uint32_t coreSize) {
  std::string bytes = objectFileStart(coreSize);
  for (const LabelEntry& label : labels) {
    bytes += std::to_string(label.instruction);
    bytes += '\n';
    bytes += label.name;
    bytes += '\n';
  }
  return bytes;
}
