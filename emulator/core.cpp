#include "core.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>

#include "console.h"
#include "emulator_state.h"

Core::Core() : queues{ProcessQueue(kQueueCapacity), ProcessQueue(kQueueCapacity)} {}

Core::~Core() { releaseMemory(); }

void Core::releaseMemory() {
  if (memory_ != nullptr) {
    ::munmap(memory_, mappedBytes_);
    memory_ = nullptr;
    mappedBytes_ = 0;
  }
}

void Core::setSize(std::uint32_t size) {
  coreSize_ = size;
  releaseMemory();
  // A core of 0 words still gets memory, so that it counts as sized.
  const std::size_t bytes = std::max<std::size_t>(size, 1) * sizeof(Instruction);
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    reportFailure({"Error allocating memory for core."});
  }
  memory_ = static_cast<Instruction*>(mapped);
  mappedBytes_ = bytes;
  clear();
  if (size != 0) {
    activeCoreSize = size;
  }
}

void Core::clear() {
  if (memory_ == nullptr) {
    return;
  }
  std::fill(memory_, memory_ + coreSize_, kEmptyInstruction);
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
    memory_[address] = i < ProgramImage::kCapacity ? image.words[static_cast<std::size_t>(i)] : Instruction{};
    ++address;
  }
}

Instruction Core::word(std::uint32_t address) const {
  assert(address < coreSize_);
  return memory_[address];
}

void Core::setWord(std::uint32_t address, Instruction value) {
  assert(address < coreSize_);
  memory_[address] = value;
}
