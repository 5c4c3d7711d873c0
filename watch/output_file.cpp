/*
 * Writes the bytes to a new, uniquely named file next to the target and then renames it over the
 * target. The first failure stays in one error variable that every later step checks, and a
 * failure after creation also removes the temporary file.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string failure(const std::string& path, int error) { return path + ": cannot write the file: " + std::strerror(error); }

}  // namespace

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes) {
  // In the target's own directory, because rename cannot move a file to another file system.
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    return failure(path, errno);
  }
  const std::string temporary(name.data());
  // mkstemp makes the file private; an output file gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);

  int error = 0;
  for (std::size_t written = 0; written < bytes.size() && error == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno != EINTR) {
        error = errno;
      }
    } else {
      // A write may take only part of the range, so the next one goes on from here.
      written += static_cast<std::size_t>(n);
    }
  }
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    return failure(path, error);
  }
  return std::nullopt;
}
