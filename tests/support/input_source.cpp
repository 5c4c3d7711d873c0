#include "support/input_source.h"

#include <cstdint>
#include <span>

#include "support/object_file_writer.h"

namespace testing_support {

std::string originName(InputOrigin origin) { return origin == InputOrigin::File ? "File" : "Memory"; }

void InputSource::open(InputFile& file, std::string_view bytes, InputOrigin origin) {
  if (origin == InputOrigin::File) {
    // A fresh name each time, so a file still open elsewhere is never rewritten.
    const auto path = dir_ / ("input" + std::to_string(files_++));
    writeFile(path, bytes);
    file.openBinary(path.string());
  } else {
    const std::string& copy = copies_.emplace_back(bytes);
    file.openBytes(std::span(reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size()));
  }
}

}  // namespace testing_support
