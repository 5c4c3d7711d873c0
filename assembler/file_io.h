#pragma once

#include <cstddef>
#include <optional>
#include <string>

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
