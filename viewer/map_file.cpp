/*
 * Checks the map file's header and core size, then hands out its labels with one number read
 * ahead: nextLabelNumber_ belongs to an entry whose label line is still unread. All steps share
 * one read position, so their order matters.
 */
#include "map_file.h"

#include "decimal.h"
#include "object_file.h"
#include "object_file_checks.h"

std::optional<Failure> MapFile::checkMapHeader(std::string_view toolName) {
  const Result<Header> header = readCheckedHeader(file_, "Map file", toolName);
  if (!header.ok()) {
    return header.failure();
  }
  return std::nullopt;
}

std::optional<Failure> MapFile::checkMapCoreSize(std::uint32_t coreSize) {
  // A map file that ends inside its core size has none to agree with.
  if (readCoreSize(file_) != coreSize) {
    return Failure{{"Core Size of Map file and Object file do not match!", "Please recompile your RedCode."}};
  }
  return std::nullopt;
}

std::int32_t MapFile::readLabelNumber() {
  if (!file_.isOpen() || file_.atEnd()) {
    return kNoLabel;
  }
  readMapLine();
  return line_.empty() ? kNoLabel : parseDecimal(line_);
}

void MapFile::appendLabels(std::string& out, std::uint32_t instructionIndex) {
  // A negative number never names an instruction.
  while (nextLabelNumber_ >= 0 && static_cast<std::uint32_t>(nextLabelNumber_) == instructionIndex) {
    // A number with no label line after it ends the labels.
    if (file_.atEnd()) {
      nextLabelNumber_ = kNoLabel;
      return;
    }
    readMapLine();
    out += line_;
    out += ' ';
    // Entries may repeat a number: with 0, start, 0, loop, the loop runs twice and record 0 gets
    // "start loop ".
    nextLabelNumber_ = readLabelNumber();
  }
}

void MapFile::readMapLine() {
  file_.readLine(line_);
  if (const std::size_t zero = line_.find('\0'); zero != std::string::npos) {
    line_.resize(zero);
  }
}
