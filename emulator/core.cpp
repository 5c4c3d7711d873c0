#include "core.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "modular.h"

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

std::unique_ptr<Core> Core::create(std::uint32_t size) {
  if (size == 0 || size > rules::kLargestCoreSize) {
    return nullptr;
  }
  // Fresh memory is zero, that is, cleared. Large pages make the first
  // touch of each part of a huge core cheaper.
  std::unique_ptr<LoopMemory> memory = LoopMemory::create({size, kLoopWindowEntries, 0, size >= kTrackedCoreWords});
  if (!memory) {
    return nullptr;
  }
  std::unique_ptr<std::uint8_t[]> writtenChunks;
  if (size >= kTrackedCoreWords) {
    writtenChunks.reset(new (std::nothrow) std::uint8_t[chunkCount(size)]());
    if (!writtenChunks) {
      return nullptr;
    }
  }
  return std::unique_ptr<Core>(new (std::nothrow) Core(size, std::move(memory), std::move(writtenChunks)));
}

Core::Core(std::uint32_t size, std::unique_ptr<LoopMemory> memory, std::unique_ptr<std::uint8_t[]> writtenChunks)
    : coreSize_(size),
      mapping_(std::move(memory)),
      memory_(mapping_->words()),
      writtenChunks_(std::move(writtenChunks)),
      queues_{ProcessQueue(size), ProcessQueue(size)} {
  noteWord(kEmptyInstruction);  // every word of a cleared core
}

Core::~Core() = default;

void Core::clear() {
  fieldsInRange_ = true;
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

void Core::load(std::span<const Instruction> words, std::uint32_t loadAddress, int program,
                std::uint32_t startOffset) {
  assert(program == 0 || program == 1);
  ProcessQueue& programQueue = queue(program);
  programQueue.reset();
  // Reduced first, so that the sum cannot wrap around 2^32.
  programQueue.push(residue(loadAddress, coreSize_) + residue(startOffset, coreSize_));
  std::uint32_t address = residue(loadAddress, coreSize_);
  for (const Instruction& word : words) {
    noteWord(word);
    markWritten(address);
    memory_[address] = stored(word);
    ++address;
    if (address == coreSize_) {
      address = 0;
    }
  }
}

void Core::noteWord(Instruction word) {
  if (word.aField() >= coreSize_ || word.bField() >= coreSize_) {
    fieldsInRange_ = false;
  }
  codes_.note(stored(word).high);
}

Instruction Core::word(std::uint32_t address) const {
  assert(address < coreSize_);
  return unstored(memory_[address]);
}

void Core::setWord(std::uint32_t address, Instruction value) {
  assert(address < coreSize_);
  noteWord(value);
  markWritten(address);
  memory_[address] = stored(value);
}
