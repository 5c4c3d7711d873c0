/*
 * Packs a played round into a compact byte form and reads it back. Writer and reader keep the same
 * running state, namely the core, the last pc and the process count of each program, and the bytes
 * hold only differences from it; a change to one side's starting state or order of updates must be
 * made in the other. The encoder writes the loads when it is built, takes the steps in order, and
 * adds the step count in finish(), which comes last.
 */
#include "trace.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

namespace {

using namespace trace_form;

// A cursor over the bytes whose reads return false when the input ends early or a number does not
// fit. It keeps a reference, so the string has to outlive it. After a failed read the value is not
// to be used.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  bool byte(std::uint8_t& value) {
    if (position_ >= bytes_.size()) {
      return false;
    }
    value = static_cast<std::uint8_t>(bytes_[position_++]);
    return true;
  }
  // A varint of at most 64 bits.
  bool varint(std::uint64_t& value) {
    value = 0;
    // Shifts run 0, 7, ... 63, so at most ten bytes are read.
    for (unsigned shift = 0; shift < 64; shift += kVarintBits) {
      std::uint8_t next = 0;
      if (!byte(next)) {
        return false;
      }
      // The low seven bits come first: bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
      value |= static_cast<std::uint64_t>(next & kVarintPayload) << shift;
      if ((next & kVarintMore) == 0) {
        return true;
      }
    }
    return false;
  }
  bool u32(std::uint32_t& value) {
    std::uint64_t wide = 0;
    if (!varint(wide) || wide > UINT32_MAX) {
      return false;
    }
    value = static_cast<std::uint32_t>(wide);
    return true;
  }
  bool signedValue(std::int64_t& value) {
    std::uint64_t raw = 0;
    if (!varint(raw)) {
      return false;
    }
    // Odd numbers are the negative ones: 3 gives -1 - 1 = -2, and 4 gives 2. Negating before
    // subtracting 1 reaches the lowest 64-bit value without overflow.
    value = (raw & 1) != 0 ? -static_cast<std::int64_t>(raw >> 1) - 1 : static_cast<std::int64_t>(raw >> 1);
    return true;
  }
  bool atEnd() const { return position_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t position_ = 0;
};

}  // namespace

TraceEncoder::TraceEncoder(std::uint32_t coreSize, std::span<const std::uint32_t> starts,
                           std::span<const TraceLoad> loads, std::size_t expectedSteps)
    : core_(coreSize, kEmptyInstruction), lastPc_(starts.begin(), starts.end()), processes_(starts.size(), 1),
      manyPrograms_(starts.size() > 2) {
  assert(!starts.empty());
  // The head first, in the body's room: the loads, and the step count
  // once it is known.
  grow(std::max(loads.size() * 4 * kVarintBytes, expectedSteps * kBytesPerStep) + kStepRoom);
  // Needs no reserve, as the room just made includes kStepRoom on top of the estimate.
  varint(at_, loads.size());
  for (const TraceLoad& load : loads) {
    reserve(4 * kVarintBytes);
    varint(at_, load.address);
    varint(at_, load.word.low);
    varint(at_, load.word.high);
    varint(at_, load.program);
    // The running core has to hold the loads, since the first write to an address is XORed with
    // what was loaded there. A later load of the same address replaces the earlier one.
    core_[load.address] = load.word;
  }
  // The head is copied out and the position goes back to the start, so the steps reuse the same
  // room.
  head_.assign(body_.get(), at_);
  at_ = body_.get();
  // One before the start, so that a first step at the start address counts as "next pc". The
  // entries are signed, as a start of 0 gives -1.
  for (std::int64_t& pc : lastPc_) {
    --pc;
  }
}

void TraceEncoder::grow(std::size_t count) {
  const std::size_t used = static_cast<std::size_t>(at_ - body_.get());
  const std::size_t room = static_cast<std::size_t>(end_ - body_.get());
  // Doubling keeps repeated growth cheap, and the second term covers a large request: with 100
  // bytes of room, 90 used and 300 wanted, the new size is 390.
  const std::size_t size = std::max(room * 2, used + count);
  std::unique_ptr<char[]> larger(new char[size]);
  // On the first call there is no old block to copy from.
  if (used > 0) {
    std::memcpy(larger.get(), body_.get(), used);
  }
  body_ = std::move(larger);
  // Both pointers pointed into the old block, so they are set again from the saved offset.
  at_ = body_.get() + used;
  end_ = body_.get() + size;
}

EncodedTrace TraceEncoder::finish() {
  EncodedTrace encoded;
  // Measured before the move below takes body_ away.
  encoded.bodySize = static_cast<std::size_t>(at_ - body_.get());
  encoded.bodyBytes = std::move(body_);
  encoded.steps = steps_;
  // The step count ends the head.
  std::array<char, kVarintBytes> count{};
  char* end = count.data();
  varint(end, steps_);
  encoded.head = std::move(head_);
  encoded.head.append(count.data(), end);
  // The room now belongs to the result, so the encoder keeps no pointers into it and takes no more
  // steps.
  at_ = end_ = nullptr;
  return encoded;
}

std::string encodeTrace(const Trace& trace) {
  TraceEncoder encoder(trace.coreSize, trace.starts, trace.loads, trace.steps.size());
  for (std::size_t i = 0; i < trace.steps.size(); ++i) {
    const TraceStep& step = trace.steps[i];
    const std::span<const TraceWrite> writes(trace.writes.data() + step.firstWrite, trace.writes.data() + trace.writeEnd(i));
    encoder.step(step.program, step.pc, writes, step.processes);
  }
  return encoder.finish().bytes();
}

// The caller sets coreSize and starts first, because the bytes do not hold them. On false, `trace`
// may be left partly filled.
bool decodeTrace(const std::string& bytes, Trace& trace) {
  const std::size_t programCount = trace.starts.size();
  if (programCount == 0 || trace.coreSize == 0) {
    return false;
  }
  Reader in(bytes);
  std::vector<Instruction> core(trace.coreSize, kEmptyInstruction);
  const auto inCore = [&](std::int64_t address) { return address >= 0 && address < std::int64_t{trace.coreSize}; };

  std::uint32_t loadCount = 0;
  if (!in.u32(loadCount)) {
    return false;
  }
  trace.loads.clear();
  for (std::uint32_t i = 0; i < loadCount; ++i) {
    TraceLoad load;
    std::uint32_t program = 0;
    // The reads run from left to right in the form's order, and the checks follow before the
    // address is used as an index.
    if (!in.u32(load.address) || !in.u32(load.word.low) || !in.u32(load.word.high) || !in.u32(program) ||
        !inCore(load.address) || program >= programCount) {
      return false;
    }
    load.program = static_cast<std::uint8_t>(program);
    core[load.address] = load.word;
    trace.loads.push_back(load);
  }

  std::vector<std::int64_t> lastPc(trace.starts.begin(), trace.starts.end());
  for (std::int64_t& pc : lastPc) {
    --pc;
  }
  std::vector<std::uint32_t> processes(trace.starts.size(), 1);
  std::uint32_t stepCount = 0;
  if (!in.u32(stepCount)) {
    return false;
  }
  trace.steps.clear();
  trace.writes.clear();
  for (std::uint32_t i = 0; i < stepCount; ++i) {
    std::uint8_t flags = 0;
    if (!in.byte(flags)) {
      return false;
    }
    TraceStep step;
    step.program = flags & kProgramBit;
    if (programCount > 2) {
      std::uint32_t program = 0;
      if (!in.u32(program) || program >= programCount) {
        return false;
      }
      step.program = static_cast<std::uint8_t>(program);
    }
    // With a single program, a set program bit names one that does not exist.
    if (step.program >= programCount) {
      return false;
    }
    std::int64_t pc = lastPc[step.program] + 1;
    if ((flags & kNextPcBit) == 0) {
      std::int64_t delta = 0;
      if (!in.signedValue(delta)) {
        return false;
      }
      pc += delta;
    }
    if (!inCore(pc)) {
      return false;
    }
    step.pc = static_cast<std::uint32_t>(pc);
    // A reference, so each case below also updates the running count that this program's next step
    // starts from.
    std::uint32_t& count = processes[step.program];
    switch ((flags >> kProcessShift) & kProcessMask) {
      case kProcessOneMore:
        ++count;
        break;
      case kProcessOneLess:
        --count;
        break;
      case kProcessGiven:
        if (!in.u32(count)) {
          return false;
        }
        break;
      default:
        break;
    }
    step.processes = count;
    // Taken before this step's writes are added; it also marks the end of the previous step's
    // writes.
    step.firstWrite = static_cast<std::uint32_t>(trace.writes.size());
    const unsigned writeCount = (flags >> kWriteCountShift) & kWriteCountMask;
    for (unsigned w = 0; w < writeCount; ++w) {
      std::int64_t offset = 0;
      std::uint32_t low = 0;
      std::uint32_t high = 0;
      if (!in.signedValue(offset) || !inCore(pc + offset) || !in.u32(low) || !in.u32(high)) {
        return false;
      }
      TraceWrite write;
      write.address = static_cast<std::uint32_t>(pc + offset);
      Instruction& word = core[write.address];
      // XOR turns the old word into the new one: an old 5 with a stored 3 gives 6. The result
      // stays in the core for later writes to this address.
      word.low ^= low;
      word.high ^= high;
      write.word = word;
      trace.writes.push_back(write);
    }
    lastPc[step.program] = pc;
    trace.steps.push_back(step);
  }
  // Bytes left over after the last step make the input invalid too.
  return in.atEnd();
}

// Each half enters as one 32-bit number rather than byte by byte, and the products wrap at 32
// bits; any other program that compares checksums has to do the same.
std::uint32_t coreChecksum(const std::vector<Instruction>& core) {
  constexpr std::uint32_t kOffsetBasis = 2166136261u;
  constexpr std::uint32_t kPrime = 16777619u;
  std::uint32_t hash = kOffsetBasis;
  for (const Instruction& word : core) {
    hash = (hash ^ word.low) * kPrime;
    hash = (hash ^ word.high) * kPrime;
  }
  return hash;
}
