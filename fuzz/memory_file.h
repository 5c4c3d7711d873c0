#pragma once

// A file that holds given bytes, made in memory (no disk, removed when the
// object goes), with a name under which it can be opened like any other.
// The readers' in-memory input must read the bytes exactly as they read the
// same bytes from a file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.h"

class MemoryFile {
 public:
  explicit MemoryFile(std::span<const std::uint8_t> bytes) : descriptor_(memfd_create("fuzz-input", 0)) {
    fuzzCheck(descriptor_ >= 0, "an in-memory file can be made");
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t count = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
      fuzzCheck(count > 0, "an in-memory file can be written");
      written += static_cast<std::size_t>(count);
    }
  }
  ~MemoryFile() { ::close(descriptor_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::string name() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

 private:
  int descriptor_;
};
