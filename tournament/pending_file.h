#pragma once

// An output file that appears only when the whole run succeeded: written to
// a temporary file in the same directory and renamed into place by commit().
// Until then an earlier file of that name stays as it was; a file that is
// never committed is removed. Movable, not copyable.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

class PendingFile {
 public:
  // Creates the temporary file; on failure, `error` holds a message that
  // names `path`.
  static std::optional<PendingFile> create(const std::string& path, std::string& error);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Appends text. A failure is remembered and reported by commit().
  void write(std::string_view text);

  // Completes the file and renames it into place; returns a message naming
  // the path on failure, after which the temporary file is gone.
  std::optional<std::string> commit();

  const std::string& path() const { return path_; }

 private:
  PendingFile(std::string path, std::string temporary, std::FILE* stream);
  void discard();

  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  int error_ = 0;  // errno of the first failed write
};
