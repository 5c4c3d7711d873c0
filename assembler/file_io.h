#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A source is a text of a few hundred lines; anything beyond this is
// refused rather than read into memory.
inline constexpr std::size_t kMaxSourceSize = 4u << 20;

struct SourceText {
  std::string text;
  std::optional<std::string> error;  // why it could not be read, without the path
};

// Reads a whole source file. Only regular files of at most kMaxSourceSize
// bytes are read; a directory, a device or a pipe is refused without waiting
// for it.
SourceText readSourceFile(const std::string& path);

struct OutputFile {
  std::string path;
  std::string contents;
};

struct WriteFailure {
  std::string path;
  std::string message;
};

// Writes each file to a new temporary file in the same directory, and only
// when all of them are complete renames them into place, each replacing any
// earlier file of its name at once. On failure the temporary files are
// removed; the files already in place stay as they were, so no reader ever
// sees a half-written file. All files must lie in one directory: the renames
// happen under an exclusive lock (flock) of that directory, so that of two
// writers of the same files, each renames all of its files before the other
// starts, and the files in place always come from one of them.
std::optional<WriteFailure> writeFilesAtomically(const std::vector<OutputFile>& files);
