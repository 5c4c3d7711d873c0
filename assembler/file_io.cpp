#include "file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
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

// A temporary file beside its target; removed on destruction unless it was
// renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string target) : target_(std::move(target)) {}
  ~TemporaryFile() {
    if (!path_.empty() && !committed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  std::optional<std::string> write(std::string_view contents) {
    // A short name of its own: the target's name plus a suffix could exceed
    // the longest file name that the file system takes.
    const std::filesystem::path directory = std::filesystem::path(target_).parent_path();
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
      const std::string name = ".zunasm-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
      path_ = (directory / name).string();
      fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && (errno != EEXIST || attempt == 100)) {
        const int number = errno;
        path_.clear();
        return systemError(number);
      }
    }
    Descriptor file(fd);
    while (!contents.empty()) {
      const ssize_t written = ::write(file.get(), contents.data(), contents.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return systemError(errno);
      }
      contents.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(file.get()) != 0 && errno != EINVAL) {
      return systemError(errno);
    }
    if (!file.close()) {
      return systemError(errno);
    }
    return std::nullopt;
  }

  std::optional<std::string> commit() {
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
      return systemError(errno);
    }
    committed_ = true;
    return std::nullopt;
  }

  const std::string& target() const { return target_; }

 private:
  std::string target_;
  std::string path_;
  bool committed_ = false;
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

  SourceText source;
  // One byte more than allowed, to notice a file that grew since fstat.
  source.text.resize(kMaxSourceSize + 1);
  std::size_t size = 0;
  while (size < source.text.size()) {
    const ssize_t got = ::read(file.get(), source.text.data() + size, source.text.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {{}, "cannot read: " + systemError(errno)};
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > kMaxSourceSize) {
    return {{}, tooLarge};
  }
  source.text.resize(size);
  return source;
}

std::optional<WriteFailure> writeFilesAtomically(const std::vector<OutputFile>& files) {
  std::vector<std::unique_ptr<TemporaryFile>> pending;
  for (const OutputFile& file : files) {
    pending.push_back(std::make_unique<TemporaryFile>(file.path));
    if (auto failure = pending.back()->write(file.contents)) {
      return WriteFailure{file.path, "cannot write: " + *failure};
    }
  }
  // Writers of the same files take turns at their directory's lock, so that
  // the files in place always come from one writer.
  const std::filesystem::path directory = std::filesystem::path(files.front().path).parent_path();
  Descriptor lock(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lock.get() < 0) {
    return WriteFailure{files.front().path, "cannot write: " + systemError(errno)};
  }
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return WriteFailure{files.front().path, "cannot lock its directory: " + systemError(errno)};
    }
  }
  // Both targets lie in one directory, where the temporary files were just
  // created, so a rename can hardly fail there but for a directory standing
  // in the way; that is checked for all before the first rename, so that one
  // file is not replaced without the other.
  for (const auto& file : pending) {
    struct stat status {};
    if (::stat(file->target().c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      return WriteFailure{file->target(), "cannot write: " + systemError(EISDIR)};
    }
  }
  for (const auto& file : pending) {
    if (auto failure = file->commit()) {
      return WriteFailure{file->target(), "cannot write: " + *failure};
    }
  }
  return std::nullopt;
}
