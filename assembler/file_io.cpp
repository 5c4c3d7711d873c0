#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

std::string systemError(int number) { return std::strerror(number); }

// Closes a file descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now and tells whether the close succeeded (it can report a failed write).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

}  // namespace

SourceText readSourceFile(const std::string& path) {
  // Non-blocking, so that opening a named pipe does not wait for a writer.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    return {{}, "cannot open: " + systemError(errno)};
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return {{}, "cannot read: " + systemError(errno)};
  }
  if (S_ISDIR(status.st_mode)) {
    return {{}, "is a directory, not a source file"};
  }
  if (!S_ISREG(status.st_mode)) {
    return {{}, "is not a regular file"};
  }
  const std::string tooLarge = "is larger than " + std::to_string(kMaxSourceSize) + " bytes, too large for a source";
  if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > kMaxSourceSize) {
    return {{}, tooLarge};
  }

  // Read in pieces up to one byte more than allowed, to notice a file that
  // grew since fstat, without filling the largest allowed size beforehand.
  SourceText source;
  source.text.reserve(static_cast<std::size_t>(status.st_size) + 1);
  char piece[1 << 16];
  std::size_t size = 0;
  while (size <= kMaxSourceSize) {
    const std::size_t wanted = std::min(sizeof piece, kMaxSourceSize + 1 - size);
    const ssize_t got = ::read(file.get(), piece, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {{}, "cannot read: " + systemError(errno)};
    }
    if (got == 0) break;
    source.text.append(piece, static_cast<std::size_t>(got));
    size += static_cast<std::size_t>(got);
  }
  if (size > kMaxSourceSize) {
    return {{}, tooLarge};
  }
  return source;
}
