/*
 * Reads a result file's text, turning a read error into a Failure that names the path, and
 * separately judges the version that wrote it. Only the major number is compared, so equal and
 * earlier majors pass whatever their other parts.
 */
#include "result_file.h"

#include "file_io.h"
#include "version.h"

Result<std::string> readResultFile(const std::string& path, std::size_t bound, std::string_view kind) {
  FileText read = readBoundedFile(path, bound, kind);
  if (read.error) {
    return Failure{{errorLine(path, *read.error)}};
  }
  return std::move(read.text);
}

namespace {

// The major version of "MAJOR.MINOR.PATCH"; nothing for any other text.
std::optional<std::uint64_t> majorVersion(std::string_view version) {
  std::uint64_t major = 0;
  int parts = 0;
  std::size_t digits = 0;
  for (const char c : version) {
    if (c >= '0' && c <= '9') {
      // At most nine digits a part keep major below 10^9, far from overflow.
      if (++digits > 9) return std::nullopt;
      if (parts == 0) major = major * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == '.' && digits > 0 && parts < 2) {
      ++parts;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  // Rejects 1.2, which has one dot, and 1.2., whose last part is empty.
  if (parts != 2 || digits == 0) return std::nullopt;
  return major;
}

}  // namespace

std::optional<std::string> resultVersionFault(std::string_view written) {
  const std::optional<std::uint64_t> major = majorVersion(written);
  if (!major) {
    return "settings.version '" + std::string(written) + "' is not a version MAJOR.MINOR.PATCH";
  }
  // kVersion must itself be MAJOR.MINOR.PATCH, as its major is used without a test.
  if (*major > *majorVersion(kVersion)) {
    return "written by version " + std::string(written) + ", a later major version than this one (" +
           std::string(kVersion) + "), whose results may hold what this one does not know";
  }
  return std::nullopt;
}
