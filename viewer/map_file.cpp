#include "map_file.h"

#include "console.h"
#include "decimal.h"
#include "object_file.h"
#include "text_output.h"

void MapFile::openMapFile(const std::string& inputName) {
  const std::string name = inputName + ".map";
  file_.openText(name);
  if (!file_.isOpen()) {
    printLine("File \"" + name + "\" not found.");
  }
}

void MapFile::checkMapHeader() {
  const Header header = readHeader(file_);
  if (!header.matches) {
    reportFailure({"Error: Map file is " + header.text + ".",
                   "Zunlis uses " + std::string(kHeaderText) + ".", "Please recompile your RedCode."});
  }
}

void MapFile::checkMapCoreSize(std::uint32_t coreSize) {
  // A map file that ends inside its core size has none to agree with.
  if (readCoreSize(file_) != coreSize) {
    reportFailure({"Core Size of Map file and Object file do not match!", "Please recompile your RedCode."});
  }
}

std::int32_t MapFile::readLabelNumber() {
  if (!file_.isOpen() || file_.atEnd()) {
    return kNoLabel;
  }
  readMapLine();
  return line_.empty() ? kNoLabel : parseDecimal(line_);
}

void MapFile::printLabels(std::uint32_t instructionIndex) {
  // A negative number never names an instruction.
  while (nextLabelNumber_ >= 0 && static_cast<std::uint32_t>(nextLabelNumber_) == instructionIndex) {
    if (file_.atEnd()) {
      nextLabelNumber_ = kNoLabel;
      return;
    }
    readMapLine();
    writeText(line_);
    writeText(" ");
    nextLabelNumber_ = readLabelNumber();
  }
}

void MapFile::readMapLine() {
  file_.readLine(line_);
  if (const std::size_t zero = line_.find('\0'); zero != std::string::npos) {
    line_.resize(zero);
  }
}
