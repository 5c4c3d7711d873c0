/*
 * Computes where each part of a core's memory lies, maps it all in one piece and gives it back
 * when the object dies. The offsets are settled first, since the last of them is the size to map.
 * The object then holds the mapping and plain pointers into it, which are valid only as long as it
 * lives.
 */
#include "loop_memory.h"

#include <sys/mman.h>

#include <new>

#include "loop_layout.h"

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Works for any nonzero unit: 5000 bytes in units of 4096 give 8192, while 0 and exact multiples
// stay as they are.
constexpr std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

LoopMemory::Offsets LoopMemory::offsetsOf(const Shape& shape) {
  Offsets at{};
  // The counts' part, rounded to whole pages (large ones where asked), so
  // that the tables and the words lie where they would without it.
  at.words = roundUp(loop_layout::countingBytes(shape.words), shape.largePages ? kLargePage : kPage) +
             loop_layout::kTablesBytes;
  at.windows = roundUp(at.words + std::size_t{shape.words} * sizeof(Instruction), kPage);
  // Both windows lie back to back, hence the factor 2. When no ring slots are asked for, this part
  // is empty and at.end equals at.ringSlots.
  at.ringSlots = roundUp(at.windows + 2 * shape.windowEntries * sizeof(std::uint32_t), kPage);
  at.end = roundUp(at.ringSlots + shape.ringSlots * sizeof(std::uint32_t), kPage);
  return at;
}

std::unique_ptr<LoopMemory> LoopMemory::create(const Shape& shape) {
  const Offsets at = offsetsOf(shape);
  std::size_t bytes = at.end;
  void* mapped = nullptr;
  if (shape.largePages) {
    // Mapped with a large page to spare, then trimmed to whole large pages
    // from an aligned start.
    bytes = roundUp(at.end, kLargePage);
    void* wide = ::mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (wide == MAP_FAILED) {
      return nullptr;
    }
    char* const start = static_cast<char*>(wide);
    // If the wide mapping starts at 3 MiB, the aligned start is 4 MiB, and 1 MiB is cut off at
    // each end.
    char* const aligned =
        reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(start), kLargePage));
    // munmap rejects a length of zero, so an already aligned start is left alone.
    if (aligned != start) {
      ::munmap(start, static_cast<std::size_t>(aligned - start));
    }
    char* const end = aligned + bytes;
    if (end != start + bytes + kLargePage) {
      ::munmap(end, static_cast<std::size_t>(start + bytes + kLargePage - end));
    }
    ::madvise(aligned, bytes, MADV_HUGEPAGE);
    mapped = aligned;
  } else {
    mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      return nullptr;
    }
  }
  // From here the object owns the mapping. If the allocation yields null, no destructor will run,
  // so the mapping is released below and the caller gets null.
  std::unique_ptr<LoopMemory> memory(new (std::nothrow) LoopMemory(mapped, bytes, at));
  if (!memory) {
    ::munmap(mapped, bytes);
  }
  return memory;
}

LoopMemory::LoopMemory(void* mapped, std::size_t bytes, const Offsets& at)
    : mapped_(mapped),
      bytes_(bytes),
      words_(reinterpret_cast<Instruction*>(static_cast<char*>(mapped) + at.words)),
      windows_(reinterpret_cast<std::uint32_t*>(static_cast<char*>(mapped) + at.windows)),
      ringSlots_(reinterpret_cast<std::uint32_t*>(static_cast<char*>(mapped) + at.ringSlots)) {}

// Needs the trimmed start and length, not those of the wide mapping.
LoopMemory::~LoopMemory() { ::munmap(mapped_, bytes_); }
