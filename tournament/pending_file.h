#pragma once

// An output file that appears only when the whole run succeeded: written to
// a temporary file in the same directory and renamed into place by
// publish() once every output has been finished.
// Until then an earlier file of that name stays as it was; a file that is
// never committed is removed. A device, a pipe or a path in /dev or /proc
// cannot be replaced and is appended to directly. Movable, not copyable.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

class PendingFile {
 public:
  // Creates the temporary file; on failure, `error` says why, naming `path`.
  static std::optional<PendingFile> create(const std::string& path, std::string& error);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Appends text. A failure is remembered and reported by finish().
  void write(std::string_view text);

  // Completes the file's contents; on failure returns why, naming the path,
  // and removes the temporary file.
  std::optional<std::string> finish();
  // Renames the finished file into place; returns why it failed.
  std::optional<std::string> publish();


 private:
  PendingFile(std::string path, std::string temporary, std::FILE* stream);
  void discard();

  std::string path_;       // the file replaced: the path, or where its link points
  std::string shownPath_;  // the path as given, for messages
  std::string temporary_;  // empty when the path is written directly
  std::FILE* stream_ = nullptr;
  int error_ = 0;  // errno of the first failed write
};
