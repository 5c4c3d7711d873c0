#include "listing.h"

#include <ostream>

#include "instruction_text.h"
#include "modular.h"
#include "object_file.h"
#include "object_file_checks.h"
#include "text_output.h"

namespace {

const std::string kRule(80, '-');
constexpr std::string_view kRecordGap = "     ";

void writeLine(std::ostream& out, std::string_view line) {
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.put('\n');
  out.flush();
}

void writeHeaderBlock(std::ostream& out, const Header& header, std::uint32_t coreSize, std::int32_t fieldWidth) {
  writeLine(out, header.text);

  std::string line = "Compiled for Core Size: ";
  appendPadded(line, coreSize, fieldWidth);
  writeLine(out, line);

  writeLine(out, kRule);
  writeLine(out, "Encoded Program Instructions: ");

  // Lines up with the record lines for core sizes of 100 and more; below
  // that "Line:" is wider than the address column.
  line.clear();
  appendPadded(line, "Line:", fieldWidth + 1);
  line += "   ";
  appendPadded(line, "Instruction:", fieldWidth);
  line.append(6 + static_cast<std::size_t>(fieldWidth) + 1 + static_cast<std::size_t>(fieldWidth), ' ');
  line += "Label:";
  writeLine(out, line);
}

// Record lines up to the end of the object file, however many there are.
// A last record of 1 to 7 bytes keeps the bytes of the record before it
// where the file has none (see readRecord). Record lines are left to the
// stream's buffering, which keeps listings of millions of records fast; the
// closing line flushes them.
void writeRecords(std::ostream& out, InputFile& object, MapFile& map, std::uint32_t coreSize,
                  std::int32_t fieldWidth, std::uint32_t startAddress) {
  std::uint8_t record[kRecordSize] = {};
  std::uint32_t instructionIndex = 0;
  std::uint32_t address = startAddress;  // wraps from 2^32 - 1 to 0
  std::string line;
  map.startLabels();
  while (!object.atEnd()) {
    line.clear();
    // A core of size 0 has no residues: its addresses are shown unreduced.
    appendPadded(line, coreSize == 0 ? address : residue(address, coreSize), fieldWidth);
    line += ':';
    appendInstructionText(line, readRecord(object, record), coreSize, fieldWidth);
    line += kRecordGap;
    map.appendLabels(line, instructionIndex);
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    ++instructionIndex;
    ++address;
  }
}

}  // namespace

std::optional<Failure> listProgram(std::ostream& out, const std::string& inputName, std::uint32_t startAddress) {
  const std::string objectName = inputName + ".obj";
  InputFile object;
  if (auto failure = openObjectFile(object, objectName)) {
    return failure;
  }

  const std::string mapName = inputName + ".map";
  InputFile mapFile;
  mapFile.openText(mapName);
  if (!mapFile.isOpen()) {
    writeLine(out, "File \"" + mapName + "\" not found.");
  }
  MapFile map(std::move(mapFile));
  return listObject(out, object, objectName, map, startAddress);
}

std::optional<Failure> listObject(std::ostream& out, InputFile& object, std::string_view objectName, MapFile& map,
                                  std::uint32_t startAddress) {
  const Result<Header> header = readCheckedHeader(object, "Object file", kViewerName);
  if (!header.ok()) {
    return header.failure();
  }
  if (map.isOpen()) {
    if (auto failure = map.checkMapHeader(kViewerName)) {
      return failure;
    }
  }

  const Result<std::uint32_t> coreSize = readCheckedCoreSize(object, objectName);
  if (!coreSize.ok()) {
    return coreSize.failure();
  }
  if (map.isOpen()) {
    if (auto failure = map.checkMapCoreSize(coreSize.value())) {
      return failure;
    }
  }

  const std::int32_t fieldWidth = fieldWidthFor(coreSize.value());
  writeHeaderBlock(out, header.value(), coreSize.value(), fieldWidth);
  writeRecords(out, object, map, coreSize.value(), fieldWidth, startAddress);
  writeLine(out, kRule);
  return std::nullopt;
}
