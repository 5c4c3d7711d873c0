#include "result_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

Failure fault(const std::string& path, std::string_view message) { return Failure{{errorLine(path, message)}}; }

}  // namespace

Result<std::string> readResultFile(const std::string& path, std::uintmax_t maxSize, std::string_view kind) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    return fault(path, "is a directory");
  }
  const std::uintmax_t size = std::filesystem::file_size(path, code);
  if (!code && size > maxSize) {
    return fault(path, "larger than " + std::to_string(maxSize >> 20) + " MiB: not " + std::string(kind));
  }
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    return fault(path, "cannot be opened");
  }
  std::ostringstream text;
  text << stream.rdbuf();
  if (stream.bad()) {
    return fault(path, "cannot be read");
  }
  return text.str();
}
