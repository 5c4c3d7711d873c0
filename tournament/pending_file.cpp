#include "pending_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string failure(const std::string& path, int error) { return path + ": error: " + std::strerror(error); }

}  // namespace

std::optional<PendingFile> PendingFile::create(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an output file name is empty";
    return std::nullopt;
  }
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    error = path + ": error: is a directory";
    return std::nullopt;
  }
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) {
    error = failure(path, errno);
    return std::nullopt;
  }
  std::FILE* stream = ::fdopen(descriptor, "wb");
  if (stream == nullptr) {
    error = failure(path, errno);
    ::close(descriptor);
    std::remove(name.data());
    return std::nullopt;
  }
  // mkstemp makes the file private; give it the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, 0666 & ~mask);
  return PendingFile(path, name.data(), stream);
}

PendingFile::PendingFile(std::string path, std::string temporary, std::FILE* stream)
    : path_(std::move(path)), temporary_(std::move(temporary)), stream_(stream) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      stream_(other.stream_),
      error_(other.error_) {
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
    error_ = errno != 0 ? errno : EIO;
  }
}

std::optional<std::string> PendingFile::commit() {
  int error = error_;
  if (error == 0 && (std::fflush(stream_) != 0 || std::ferror(stream_) != 0)) {
    error = errno != 0 ? errno : EIO;
  }
  if (error == 0 && ::fsync(::fileno(stream_)) != 0 && errno != EINVAL) {
    error = errno;
  }
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (error == 0 && closed != 0) {
    error = errno;
  }
  if (error == 0 && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    discard();
    return failure(path_, error);
  }
  temporary_.clear();
  return std::nullopt;
}
