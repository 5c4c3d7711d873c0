/*
 * Builds an output file out of sight and swaps it in at the end. create() picks the route: a
 * temporary file beside the target, or a stream opened straight on a device or pipe, marked by an
 * empty temporary_. Text then goes through write(), and finish() must come before publish(),
 * because it closes the stream and settles whether the contents are complete. A failed finish() or
 * publish(), and destruction, end in discard().
 */
#include "pending_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string failure(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::optional<PendingFile> PendingFile::create(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an output file name is empty";
    return std::nullopt;
  }
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  if (std::filesystem::is_directory(status)) {
    error = "cannot create " + path + ": it is a directory";
    return std::nullopt;
  }
  const bool special = path.starts_with("/dev/") || path.starts_with("/proc/");
  if (special || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))) {
    // A device, a pipe or a stream of this process (/dev/stdout, even when
    // it is redirected to a file) cannot be replaced: it is appended to.
    std::FILE* stream = std::fopen(path.c_str(), "ab");
    if (stream == nullptr) {
      error = failure("cannot open", path, errno);
      return std::nullopt;
    }
    return PendingFile(path, "", stream);
  }
  // A link is followed, so that the file it names is replaced, not the link.
  const std::string target = std::filesystem::is_symlink(std::filesystem::symlink_status(path, code))
                                 ? std::filesystem::weakly_canonical(path, code).string()
                                 : path;
  // The temporary file sits beside the target because rename() cannot move a file across file
  // systems.
  std::string pattern = target + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) {
    error = failure("cannot create", path, errno);
    return std::nullopt;
  }
  std::FILE* stream = ::fdopen(descriptor, "wb");
  if (stream == nullptr) {
    // The message is built first, since close() and remove() may change errno.
    error = failure("cannot create", path, errno);
    ::close(descriptor);
    std::remove(name.data());
    return std::nullopt;
  }
  // mkstemp makes the file private; give it the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, 0666 & ~mask);
  PendingFile file(target, name.data(), stream);
  file.shownPath_ = path;
  return file;
}

// path_ is declared before shownPath_, so it is copied before the argument is moved from.
PendingFile::PendingFile(std::string path, std::string temporary, std::FILE* stream)
    : path_(path), shownPath_(std::move(path)), temporary_(std::move(temporary)), stream_(stream) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)),
      shownPath_(std::move(other.shownPath_)),
      temporary_(std::move(other.temporary_)),
      stream_(other.stream_),
      error_(other.error_) {
  // The source must own neither stream nor temporary file, or its destructor would close and
  // delete what the new object uses.
  other.stream_ = nullptr;
  other.temporary_.clear();
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    std::remove(temporary_.c_str());
    temporary_.clear();
  }
}

void PendingFile::write(std::string_view text) {
  if (error_ == 0 && stream_ != nullptr && std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
    // Later writes are skipped once this is set, so the first cause is kept; EIO ensures it is
    // never 0.
    error_ = errno != 0 ? errno : EIO;
  }
}

std::optional<std::string> PendingFile::finish() {
  int error = error_;
  if (error == 0 && (std::fflush(stream_) != 0 || std::ferror(stream_) != 0)) {
    error = errno != 0 ? errno : EIO;
  }
  // fflush() must have emptied the stream's buffer before fsync() can push the data to disk; a
  // device or pipe is not synced.
  if (error == 0 && !temporary_.empty() && ::fsync(::fileno(stream_)) != 0) {
    error = errno;
  }
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (error == 0 && closed != 0) {
    error = errno;
  }
  if (error != 0) {
    discard();
    return failure("cannot write", shownPath_, error);
  }
  return std::nullopt;
}

std::optional<std::string> PendingFile::publish() {
  if (!temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    discard();
    return failure("cannot write", shownPath_, error);
  }
  // The name is gone after the rename; clearing it leaves the destructor nothing to remove.
  temporary_.clear();
  return std::nullopt;
}
