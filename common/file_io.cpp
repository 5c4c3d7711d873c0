#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Bytes asked of the system per read where the size is not known.
constexpr std::size_t kReadBlock = 64u << 10;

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

 private:
  int fd_;
};

FileText failed(std::string message) { return {{}, std::move(message)}; }

}  // namespace

std::string boundText(std::size_t bound) {
  if (bound >= (1u << 30) && bound % (1u << 30) == 0) {
    return std::to_string(bound >> 30) + " GiB";
  }
  if (bound >= (1u << 20) && bound % (1u << 20) == 0) {
    return std::to_string(bound >> 20) + " MiB";
  }
  return std::to_string(bound) + " bytes";
}

FileText readBoundedFile(const std::string& path, std::size_t bound, std::string_view kind) {
  // An ordinary open: a named pipe waits here for its writer, as it does
  // for any program that reads it.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    return failed("cannot open: " + systemError(errno));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return failed("cannot read: " + systemError(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    return failed("is a directory, not " + std::string(kind));
  }
  const std::string tooLarge = "is larger than " + boundText(bound) + ", too large for " + std::string(kind);
  const bool sized = S_ISREG(status.st_mode);
  if (sized && static_cast<std::uintmax_t>(status.st_size) > bound) {
    return failed(tooLarge);
  }

  FileText read;
  try {
    // A regular file's size is known (one byte more notices a file that
    // grew since); anything else grows block by block up to the bound.
    read.text.resize(sized ? static_cast<std::size_t>(status.st_size) + 1 : std::min(kReadBlock, bound + 1));
    std::size_t size = 0;
    for (;;) {
      if (size == read.text.size()) {
        if (size > bound) {
          return failed(tooLarge);
        }
        read.text.resize(std::min(std::max(2 * size, kReadBlock), bound + 1));
      }
      const ssize_t got = ::read(file.get(), read.text.data() + size, read.text.size() - size);
      if (got < 0) {
        if (errno == EINTR) continue;
        return failed("cannot read: " + systemError(errno));
      }
      if (got == 0) break;
      size += static_cast<std::size_t>(got);
    }
    if (size > bound) {
      return failed(tooLarge);
    }
    read.text.resize(size);
  } catch (const std::bad_alloc&) {
    return failed("cannot get the memory to read it");
  }
  return read;
}

SourceText readSourceFile(const std::string& path) { return readBoundedFile(path, read_bound::kSource, "a source file"); }
