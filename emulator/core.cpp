#include "core.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "reporter.h"
#include "emulator_state.h"

namespace {

// The core holds every word XORed with the empty instruction, so that a
// cleared core is memory full of zero bytes, which the system hands out
// without our writing it. The two differ only in the modifier, which
// execution never reads, and a fixed XOR changes neither whole-word copies
// nor comparisons: a step works on the stored words as they are. Only
// loading and the accessors convert.
Instruction stored(Instruction word) {
  return Instruction{word.low ^ kEmptyInstruction.low, word.high ^ kEmptyInstruction.high};
}
Instruction unstored(Instruction word) { return stored(word); }

constexpr std::size_t kChunkWords = std::size_t{1} << Core::kChunkShift;

std::size_t chunkCount(std::uint32_t coreSize) { return (std::size_t{coreSize} + kChunkWords - 1) / kChunkWords; }

}  // namespace

Core::Core() : queues{ProcessQueue(kQueueCapacity), ProcessQueue(kQueueCapacity)} {}

Core::~Core() { releaseMemory(); }

void Core::releaseMemory() {
  if (memory_ != nullptr) {
    ::munmap(memory_, mappedBytes_);
    memory_ = nullptr;
    mappedBytes_ = 0;
  }
  writtenChunks_.reset();
}

void Core::setSize(std::uint32_t size) {
  coreSize_ = size;
  releaseMemory();
  // A core of 0 words still gets memory, so that it counts as sized. Fresh
  // memory is zero, that is, cleared.
  const std::size_t bytes = std::max<std::size_t>(size, 1) * sizeof(Instruction);
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    reportFailure({"Error allocating memory for core."});
  }
  memory_ = static_cast<Instruction*>(mapped);
  mappedBytes_ = bytes;
  if (size >= kTrackedCoreWords) {
    writtenChunks_.reset(new (std::nothrow) std::uint8_t[chunkCount(size)]());
    if (!writtenChunks_) {
      reportFailure({"Error allocating memory for core."});
    }
    // Large pages make the first touch of each part of a huge core cheaper.
    // Only a hint: the core works the same without them.
    ::madvise(memory_, mappedBytes_, MADV_HUGEPAGE);
  }
  if (size != 0) {
    activeCoreSize = size;
  }
}

void Core::clear() {
  if (memory_ == nullptr) {
    return;
  }
  if (!tracksWrites()) {
    std::memset(static_cast<void*>(memory_), 0, std::size_t{coreSize_} * sizeof(Instruction));
    return;
  }
  // Zero the chunks written since the last clear, passing over unwritten
  // ones eight at a time.
  const std::size_t chunks = chunkCount(coreSize_);
  std::uint8_t* const written = writtenChunks_.get();
  for (std::size_t chunk = 0; chunk < chunks;) {
    std::uint64_t eight = 0;
    if (chunk + sizeof eight <= chunks) {
      std::memcpy(&eight, written + chunk, sizeof eight);
      if (eight == 0) {
        chunk += sizeof eight;
        continue;
      }
    }
    if (written[chunk] != 0) {
      const std::size_t first = chunk * kChunkWords;
      const std::size_t words = std::min(kChunkWords, std::size_t{coreSize_} - first);
      std::memset(static_cast<void*>(memory_ + first), 0, words * sizeof(Instruction));
      written[chunk] = 0;
    }
    ++chunk;
  }
}

void Core::loadProgram(const ProgramImage& image, std::int32_t queueIndex) {
  assert(queueIndex == 0 || queueIndex == 1);
  // The slot follows the image's number, not the queue.
  std::uint32_t address = loadAddress[image.number != 0 ? 1 : 0];
  if (memory_ == nullptr) {
    return;
  }
  ProcessQueue& queue = queues[static_cast<std::size_t>(queueIndex)];
  queue.reset();
  queue.push(address);
  for (std::int32_t i = 0; i < image.count; ++i) {
    assert(coreSize_ != 0);
    address %= coreSize_;
    markWritten(address);
    memory_[address] = stored(i < ProgramImage::kCapacity ? image.words[static_cast<std::size_t>(i)] : Instruction{});
    ++address;
  }
}

Instruction Core::word(std::uint32_t address) const {
  assert(address < coreSize_);
  return unstored(memory_[address]);
}

void Core::setWord(std::uint32_t address, Instruction value) {
  assert(address < coreSize_);
  markWritten(address);
  memory_[address] = stored(value);
}
