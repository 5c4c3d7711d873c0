#include "core.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "melee_loop.h"
#include "modular.h"

namespace {

// Under Zunak's rules the core holds every word XORed with the empty
// instruction, so that a cleared core is memory full of zero bytes, which
// the system hands out without our writing it. The two differ only in the
// modifier, which Zunak's rules never read, and a fixed XOR changes neither
// whole-word copies nor comparisons: a step works on the stored words as
// they are. Only loading and the accessors convert. The '94 rules read the
// modifier, and hold the words as they are.
constexpr Instruction storedXorOf(Rules rules) { return rules == Rules::zunak ? kEmptyInstruction : Instruction{}; }

constexpr std::size_t kChunkWords = std::size_t{1} << loop_layout::kWrittenChunkShift;

std::size_t chunkCount(std::uint32_t coreSize) { return (std::size_t{coreSize} + kChunkWords - 1) / kChunkWords; }

// The processes a queue of the rule set holds.
std::uint32_t mostWaitingOf(Rules rules, std::uint32_t maxProcesses) {
  return rules == Rules::zunak ? ProcessQueue::kMostEntries : maxProcesses;
}

}  // namespace

std::unique_ptr<Core> Core::create(std::uint32_t size, Rules rules, std::uint32_t maxProcesses,
                                   std::uint32_t programs) {
  if (size == 0 || size > rules::kLargestCoreSize || (rules == Rules::icws94 && maxProcesses == 0) ||
      programs < 2 || programs > rules::kMostWarriors || (rules == Rules::zunak && programs != 2)) {
    return nullptr;
  }
  const std::uint32_t most = mostWaitingOf(rules, maxProcesses);
  // Fresh memory is zero, that is, cleared under Zunak's rules. Large pages
  // make the first touch of each part of a huge core cheaper; a '94 core
  // plays round after round, and large pages keep its parts in the same
  // places of the caches in every run (loop_memory.h). Zunak runs once per
  // battle, and a large page would cost it the clearing of 2 MiB.
  const bool tracked = rules == Rules::zunak && size >= kTrackedCoreWords;
  std::unique_ptr<LoopMemory> memory = LoopMemory::create(
      {size, loop_layout::windowEntries(most), rules == Rules::icws94 ? programs * std::size_t{most} : 0,
       rules == Rules::icws94 || tracked});
  if (!memory) {
    return nullptr;
  }
  std::unique_ptr<std::uint8_t[]> writtenChunks;
  if (tracked) {
    writtenChunks.reset(new (std::nothrow) std::uint8_t[chunkCount(size)]());
    if (!writtenChunks) {
      return nullptr;
    }
  }
  std::unique_ptr<Core> core(
      new (std::nothrow) Core(rules, size, most, std::move(memory), std::move(writtenChunks), programs));
  if (core && programs > 2) {
    core->meleeWindows_.reset(new (std::nothrow) std::uint32_t[programs * melee_loop::windowEntries(most)]);
    core->meleeTable_.reset(static_cast<void**>(std::calloc(loop_layout::kCodes, sizeof(void*))));
    if (!core->meleeWindows_ || !core->meleeTable_) {
      return nullptr;
    }
  }
  if (core && rules == Rules::icws94) {
    core->untouched_ = false;  // fresh memory is zero, not the empty instruction
    core->clear();
  }
  return core;
}

namespace {

ProcessQueue queueFor(Rules rules, std::uint32_t size, std::uint32_t* slots, std::uint32_t most) {
  return rules == Rules::zunak ? ProcessQueue(size) : ProcessQueue(size, slots, most);
}

}  // namespace

Core::Core(Rules rules, std::uint32_t size, std::uint32_t mostWaiting, std::unique_ptr<LoopMemory> memory,
           std::unique_ptr<std::uint8_t[]> writtenChunks, std::uint32_t programs)
    : rules_(rules),
      coreSize_(size),
      mostWaiting_(mostWaiting),
      stored_(storedXorOf(rules)),
      mapping_(std::move(memory)),
      memory_(mapping_->words()),
      writtenChunks_(std::move(writtenChunks)),
      queues_{queueFor(rules, size, mapping_->ringSlots(), mostWaiting),
              queueFor(rules, size, mapping_->ringSlots() + mostWaiting, mostWaiting)} {
  for (std::uint32_t program = 2; program < programs; ++program) {
    moreQueues_.push_back(
        std::make_unique<ProcessQueue>(size, mapping_->ringSlots() + std::size_t{program} * mostWaiting, mostWaiting));
  }
  noteWord(kEmptyInstruction);  // every word of a cleared core
}

Core::~Core() = default;

void Core::FreeTable::operator()(void** table) const { std::free(static_cast<void*>(table)); }

void Core::clear() {
  fieldsInRange_ = true;
  if (untouched_) {
    if (rules_ == Rules::icws94) {
      queues_[0].restart();
      queues_[1].restart();
      for (const std::unique_ptr<ProcessQueue>& queue : moreQueues_) {
        queue->restart();
      }
    }
    return;
  }
  untouched_ = true;
  if (rules_ == Rules::icws94) {
    // Word by word as one 64-bit number, which the compiler writes several
    // at a time: a round starts with a clear.
    std::uint64_t empty = 0;
    std::memcpy(&empty, &kEmptyInstruction, sizeof empty);
    Instruction* const words = memory_;
    const std::uint32_t size = coreSize_;
    for (std::uint32_t address = 0; address < size; ++address) {
      std::memcpy(static_cast<void*>(&words[address]), &empty, sizeof empty);
    }
    for (ProcessQueue& queue : queues_) {
      queue.restart();
    }
    for (const std::unique_ptr<ProcessQueue>& queue : moreQueues_) {
      queue->restart();
    }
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

Instruction loadedWord(Instruction word, std::uint32_t coreSize, Rules rules) {
  if (rules == Rules::icws94) {
    word.setAField(residue(word.aField(), coreSize));
    word.setBField(residue(word.bField(), coreSize));
  }
  return word;
}

void Core::load(std::span<const Instruction> words, std::uint32_t loadAddress, int program,
                std::uint32_t startOffset) {
  assert(program >= 0 && program < programCount());
  untouched_ = false;
  ProcessQueue& programQueue = queue(program);
  if (rules_ == Rules::icws94) {
    programQueue.restart();
  } else {
    programQueue.reset();
  }
  // Reduced first, so that the sum cannot wrap around 2^32.
  programQueue.push(residue(loadAddress, coreSize_) + residue(startOffset, coreSize_));
  std::uint32_t address = residue(loadAddress, coreSize_);
  for (Instruction given : words) {
    const Instruction word = loadedWord(given, coreSize_, rules_);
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

void Core::setWord(std::uint32_t address, Instruction value) {
  assert(address < coreSize_);
  assert(rules_ == Rules::zunak || (value.aField() < coreSize_ && value.bField() < coreSize_));
  untouched_ = false;
  noteWord(value);
  markWritten(address);
  memory_[address] = stored(value);
}

BattleResult Core::outcome(int programCount, std::int32_t executed) const {
  BattleResult result;
  for (int program = 0; program < programCount; ++program) {
    result.alive[static_cast<std::size_t>(program)] = hasProcess(program);
  }
  result.returned = returned_;
  result.returnValue = returnValue_;
  result.executed = executed;
  return result;
}

MeleeResult Core::meleeOutcome(int programCount, std::int32_t executed) const {
  MeleeResult result;
  for (int program = 0; program < programCount; ++program) {
    if (hasProcess(program)) {
      result.alive |= std::uint64_t{1} << program;
    }
  }
  result.executed = executed;
  return result;
}
