#include "result_file.h"

#include "file_io.h"

Result<std::string> readResultFile(const std::string& path, std::size_t bound, std::string_view kind) {
  FileText read = readBoundedFile(path, bound, kind);
  if (read.error) {
    return Failure{{errorLine(path, *read.error)}};
  }
  return std::move(read.text);
}
