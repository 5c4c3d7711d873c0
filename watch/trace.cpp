/*
 * Turns a trace into compact bytes and back, and hashes a core. Encoder and decoder walk the steps
 * in the same order and keep the same running state: a copy of the core, and each program's last
 * pc and process count. Each step is stored as its difference from that state, so a change to how
 * one side updates it must be made on the other too, or all later steps decode wrongly.
 */
#include "trace.h"

#include <cassert>

namespace {

constexpr unsigned kVarintBits = 7;
constexpr std::uint8_t kVarintMore = 0x80;
constexpr std::uint8_t kVarintPayload = 0x7F;

// The flag byte of a step.
constexpr std::uint8_t kProgramBit = 0x01;
// The shifts move a field to bit 0 before its mask applies, so the masks are unshifted; three bits
// hold at most 7 writes.
constexpr unsigned kWriteCountShift = 1;
constexpr std::uint8_t kWriteCountMask = 0x07;
constexpr unsigned kProcessShift = 4;
constexpr std::uint8_t kProcessMask = 0x03;
constexpr std::uint8_t kProcessSame = 0;
constexpr std::uint8_t kProcessOneMore = 1;
constexpr std::uint8_t kProcessOneLess = 2;
constexpr std::uint8_t kProcessGiven = 3;
constexpr std::uint8_t kNextPcBit = 0x40;

// Writes the lowest seven bits first and sets the top bit on every byte but the last: 300 becomes
// 0xAC 0x02, and 0 is a single zero byte.
void putVarint(std::string& out, std::uint64_t value) {
  while (value > kVarintPayload) {
    out.push_back(static_cast<char>((value & kVarintPayload) | kVarintMore));
    value >>= kVarintBits;
  }
  out.push_back(static_cast<char>(value));
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so small distances either way stay short. Adding 1 before
// negating keeps the lowest 64-bit value from overflowing.
void putSigned(std::string& out, std::int64_t value) {
  putVarint(out, value < 0 ? (static_cast<std::uint64_t>(-(value + 1)) << 1) | 1 : static_cast<std::uint64_t>(value) << 1);
}

// Reads forward through the bytes and returns false instead of passing their end. It holds a
// reference, so the string must outlive it.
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
    // Shifts 0 to 63 allow ten bytes; if the tenth still announces another, the number is refused.
    for (unsigned shift = 0; shift < 64; shift += kVarintBits) {
      std::uint8_t next = 0;
      if (!byte(next)) {
        return false;
      }
      value |= static_cast<std::uint64_t>(next & kVarintPayload) << shift;
      if ((next & kVarintMore) == 0) {
        return true;
      }
    }
    return false;
  }
  bool u32(std::uint32_t& value) {
    std::uint64_t wide = 0;
    // A number above 32 bits is refused, not cut down to a wrong but plausible value.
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
    // Undoes putSigned: raw 5 is odd, so it gives -2 - 1 = -3.
    value = (raw & 1) != 0 ? -static_cast<std::int64_t>(raw >> 1) - 1 : static_cast<std::int64_t>(raw >> 1);
    return true;
  }
  bool atEnd() const { return position_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t position_ = 0;
};

}  // namespace

std::string encodeTrace(const Trace& trace) {
  std::string out;
  // Holds the core as it stands before each write, which the XORed halves are taken against.
  std::vector<Instruction> core(trace.coreSize, kEmptyInstruction);
  putVarint(out, trace.loads.size());
  for (const TraceLoad& load : trace.loads) {
    putVarint(out, load.address);
    putVarint(out, load.word.low);
    putVarint(out, load.word.high);
    putVarint(out, load.program);
    core[load.address] = load.word;
  }

  // Signed 64-bit values let a start address of 0 become -1, so a first step at the start address
  // counts as the next pc.
  std::vector<std::int64_t> lastPc(trace.starts.begin(), trace.starts.end());
  for (std::int64_t& pc : lastPc) {
    --pc;
  }
  // Each program starts with one process, as the decoder also assumes.
  std::vector<std::uint32_t> processes(trace.starts.size(), 1);
  putVarint(out, trace.steps.size());
  for (std::size_t i = 0; i < trace.steps.size(); ++i) {
    const TraceStep& step = trace.steps[i];
    const std::size_t end = trace.writeEnd(i);
    const std::size_t writeCount = end - step.firstWrite;
    assert(writeCount <= kWriteCountMask);
    std::uint32_t& before = processes[step.program];
    std::uint8_t change = kProcessGiven;
    if (step.processes == before) {
      change = kProcessSame;
    } else if (step.processes == before + 1) {
      // Adding to the left side avoids subtracting from a count of 0, which would wrap.
      change = kProcessOneMore;
    } else if (step.processes + 1 == before) {
      change = kProcessOneLess;
    }
    // The pc is not wrapped at the end of the core: in 8000 words, going from 7999 to 0 is stored
    // as the distance -8000.
    const bool nextPc = step.pc == lastPc[step.program] + 1;
    // Program 1 with two writes, one more process and the next pc gives 1 + 4 + 16 + 64 = 0x55.
    out.push_back(static_cast<char>((step.program & kProgramBit) | (writeCount << kWriteCountShift) |
                                    (change << kProcessShift) | (nextPc ? kNextPcBit : 0)));
    if (!nextPc) {
      putSigned(out, static_cast<std::int64_t>(step.pc) - (lastPc[step.program] + 1));
    }
    if (change == kProcessGiven) {
      putVarint(out, step.processes);
    }
    for (std::size_t w = step.firstWrite; w < end; ++w) {
      const TraceWrite& write = trace.writes[w];
      Instruction& old = core[write.address];
      putSigned(out, static_cast<std::int64_t>(write.address) - step.pc);
      putVarint(out, old.low ^ write.word.low);
      putVarint(out, old.high ^ write.word.high);
      // Updated at once, so a second write to the same address in this step is XORed with the
      // first one's word.
      old = write.word;
    }
    lastPc[step.program] = step.pc;
    before = step.processes;
  }
  return out;
}

// Loads, steps and writes are replaced while reading, so after false the trace may hold only a
// part of them.
bool decodeTrace(const std::string& bytes, Trace& trace) {
  const std::size_t programCount = trace.starts.size();
  if (programCount == 0 || trace.coreSize == 0) {
    return false;
  }
  Reader in(bytes);
  std::vector<Instruction> core(trace.coreSize, kEmptyInstruction);
  // Takes a signed address so that a negative sum is refused before it is narrowed to 32 bits.
  const auto inCore = [&](std::int64_t address) { return address >= 0 && address < std::int64_t{trace.coreSize}; };

  std::uint32_t loadCount = 0;
  if (!in.u32(loadCount)) {
    return false;
  }
  trace.loads.clear();
  for (std::uint32_t i = 0; i < loadCount; ++i) {
    TraceLoad load;
    std::uint32_t program = 0;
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
    // The flag bit can name program 1 even when the trace has a single start, which would index
    // past lastPc and processes.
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
    // A reference, so the new count is also the base for this program's next step.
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
      // XOR with the word rebuilt so far restores the full new word, which the next write to this
      // address builds on.
      Instruction& word = core[write.address];
      word.low ^= low;
      word.high ^= high;
      write.word = word;
      trace.writes.push_back(write);
    }
    lastPc[step.program] = pc;
    trace.steps.push_back(step);
  }
  // Bytes left over after the last step make the whole input invalid.
  return in.atEnd();
}

// Mixes in each 32-bit half with one multiplication, not byte by byte, so a page computing the
// same checksum must do likewise, modulo 2^32. Swapping two different words normally changes the
// result.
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
