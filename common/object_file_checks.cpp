/*
 * Wraps opening and the plain readers of object_file.h so that each failure comes back as message
 * lines for the caller to report. Open the file first, then read the header, then the core size.
 */
#include "object_file_checks.h"

std::optional<Failure> openObjectFile(InputFile& file, const std::string& fileName) {
  file.openBinary(fileName);
  if (file.isOpen()) {
    return std::nullopt;
  }
  return Failure{{"Error loading code.", "File \"" + fileName + "\" not found."}};
}

Result<Header> readCheckedHeader(InputFile& file, std::string_view subject, std::string_view toolName) {
  Header header = readHeader(file);
  if (header.matches) {
    return header;
  }
  return Failure{{"Error: " + std::string(subject) + " is " + header.text + ".",
                  std::string(toolName) + " uses " + std::string(kHeaderText) + ".",
                  "Please recompile your RedCode."}};
}

Result<std::uint32_t> readCheckedCoreSize(InputFile& file, std::string_view fileName) {
  // Tests whether a value was read, not the value itself: a stored core size of 0 is returned as a
  // success.
  if (const std::optional<std::uint32_t> coreSize = readCoreSize(file)) {
    return *coreSize;
  }
  return Failure{{"Error: Object file " + std::string(fileName) + " ends before its core size."}};
}
