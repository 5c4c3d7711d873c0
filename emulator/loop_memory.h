#pragma once

// The memory of a core as the battle loop wants it laid out: one mapping
// that holds, in order, the counts of a counted battle and their loop's
// table (loop_layout.h), the loop's tables of handlers, the core's words, the
// loop's two windows of waiting processes and, where a core asks for them,
// the slots of its process rings. The tables lie right before the words, so
// that the loop reaches them from the words' address (loop_layout.h). Fresh
// pages are zero and stay untouched until used.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "instruction.h"

class LoopMemory {
 public:
  struct Shape {
    std::uint32_t words = 0;
    std::size_t windowEntries = 0;  // of each of the two windows
    std::size_t ringSlots = 0;
    // Whether the mapping is aligned to, and made of, whole large pages
    // (2 MiB), which the system is asked to back with large pages. A core
    // that plays many rounds then finds its words, tables and windows in
    // the same places of the processor's caches in every run, and a huge
    // core pays less for the first touch of its words. Only a hint: the
    // core works the same without them.
    bool largePages = false;
  };

  // Null when the memory cannot be had.
  static std::unique_ptr<LoopMemory> create(const Shape& shape);

  ~LoopMemory();
  LoopMemory(const LoopMemory&) = delete;
  LoopMemory& operator=(const LoopMemory&) = delete;

  Instruction* words() const { return words_; }
  std::uint32_t* windows() const { return windows_; }
  std::uint32_t* ringSlots() const { return ringSlots_; }

 private:
  // Where each part starts, from the start of the mapping.
  struct Offsets {
    std::size_t words;
    std::size_t windows;
    std::size_t ringSlots;
    std::size_t end;
  };
  static Offsets offsetsOf(const Shape& shape);

  LoopMemory(void* mapped, std::size_t bytes, const Offsets& at);

  void* const mapped_;
  const std::size_t bytes_;
  Instruction* const words_;
  std::uint32_t* const windows_;
  std::uint32_t* const ringSlots_;
};
