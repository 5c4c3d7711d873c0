#include "listing.h"

#include <optional>
#include <string>
#include <string_view>

#include "console.h"
#include "input_file.h"
#include "instruction_text.h"
#include "map_file.h"
#include "object_file.h"
#include "text_output.h"

namespace {

const std::string kRule(80, '-');
constexpr std::string_view kRecordGap = "     ";

// The width of every padded number of a listing: one more than the number of
// decimal digits of the core size (a core size of 0 has no digits), so a core
// size always gets one leading space.
std::int32_t fieldWidthFor(std::uint32_t coreSize) {
  std::int32_t digits = 0;
  for (; coreSize != 0; coreSize /= 10) {
    ++digits;
  }
  return digits + 1;
}

void reportHeaderMismatch(const Header& header) {
  reportFailure({"Error: Object file is " + header.text + ".",
                 "Zunlis uses " + std::string(kHeaderText) + ".", "Please recompile your RedCode."});
}

void printHeaderBlock(const Header& header, std::uint32_t coreSize, std::int32_t fieldWidth) {
  printLine(header.text);

  std::string line = "Compiled for Core Size: ";
  appendPadded(line, coreSize, fieldWidth);
  printLine(line);

  printLine(kRule);
  printLine("Encoded Program Instructions: ");

  // Lines up with the record lines for core sizes of 100 and more; below
  // that "Line:" is wider than the address column.
  line.clear();
  appendPadded(line, "Line:", fieldWidth + 1);
  line += "   ";
  appendPadded(line, "Instruction:", fieldWidth);
  line.append(6 + static_cast<std::size_t>(fieldWidth) + 1 + static_cast<std::size_t>(fieldWidth), ' ');
  line += "Label:";
  printLine(line);
}

// Record lines up to the end of the object file, however many there are.
// A last record of 1 to 7 bytes keeps the bytes of the record before it
// where the file has none (see readRecord).
void printRecords(InputFile& object, MapFile& map, std::uint32_t coreSize, std::int32_t fieldWidth,
                  std::uint32_t startAddress) {
  std::uint8_t record[kRecordSize] = {};
  std::uint32_t instructionIndex = 0;
  std::uint32_t address = startAddress;  // wraps from 2^32 - 1 to 0
  std::string column;
  map.startLabels();
  while (!object.atEnd()) {
    // A core of size 0 has no residues: its addresses are shown unreduced.
    column.clear();
    appendPadded(column, coreSize == 0 ? address : address % coreSize, fieldWidth);
    column += ':';
    writeText(column);
    printInstruction(readRecord(object, record), coreSize, fieldWidth);
    writeText(kRecordGap);
    map.printLabels(instructionIndex);
    endLine();
    ++instructionIndex;
    ++address;
  }
}

}  // namespace

void listProgram(const std::string& inputName, std::uint32_t startAddress) {
  const std::string objectName = inputName + ".obj";
  InputFile object;
  object.openBinary(objectName);
  if (!object.isOpen()) {
    reportFailure({"Error loading code.", "File \"" + objectName + "\" not found."});
  }

  MapFile map;
  map.openMapFile(inputName);

  const Header header = readHeader(object);
  if (!header.matches) {
    reportHeaderMismatch(header);
  }
  if (map.isOpen()) {
    map.checkMapHeader();
  }

  const std::optional<std::uint32_t> coreSize = readCoreSize(object);
  if (!coreSize) {
    reportFailure({"Error: Object file " + objectName + " ends before its core size."});
  }
  if (map.isOpen()) {
    map.checkMapCoreSize(*coreSize);
  }

  const std::int32_t fieldWidth = fieldWidthFor(*coreSize);
  printHeaderBlock(header, *coreSize, fieldWidth);
  printRecords(object, map, *coreSize, fieldWidth, startAddress);
  printLine(kRule);
}
