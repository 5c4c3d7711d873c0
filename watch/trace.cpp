#include "trace.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

constexpr unsigned kVarintBits = 7;
constexpr std::uint8_t kVarintMore = 0x80;
constexpr std::uint8_t kVarintPayload = 0x7F;

// The flag byte of a step.
constexpr std::uint8_t kProgramBit = 0x01;
constexpr unsigned kWriteCountShift = 1;
constexpr std::uint8_t kWriteCountMask = 0x07;
constexpr unsigned kProcessShift = 4;
constexpr std::uint8_t kProcessMask = 0x03;
constexpr std::uint8_t kProcessSame = 0;
constexpr std::uint8_t kProcessOneMore = 1;
constexpr std::uint8_t kProcessOneLess = 2;
constexpr std::uint8_t kProcessGiven = 3;
constexpr std::uint8_t kNextPcBit = 0x40;

// The most bytes of a 64-bit varint.
constexpr std::size_t kVarintBytes = (64 + kVarintBits - 1) / kVarintBits;

// Bytes written in place into a buffer that grows ahead of them: a round's
// trace is hundreds of thousands of numbers, most of them one byte.
class Writer {
 public:
  explicit Writer(std::size_t expected) : bytes_(expected, '\0') {}

  // Makes room for `count` more bytes; every put below needs room made.
  void reserve(std::size_t count) {
    if (bytes_.size() - size_ < count) {
      bytes_.resize(std::max(bytes_.size() * 2, size_ + count));
    }
  }
  void byte(std::uint8_t value) { bytes_[size_++] = static_cast<char>(value); }
  void varint(std::uint64_t value) {
    while (value > kVarintPayload) {
      byte(static_cast<std::uint8_t>((value & kVarintPayload) | kVarintMore));
      value >>= kVarintBits;
    }
    byte(static_cast<std::uint8_t>(value));
  }
  void signedValue(std::int64_t value) {
    varint(value < 0 ? (static_cast<std::uint64_t>(-(value + 1)) << 1) | 1 : static_cast<std::uint64_t>(value) << 1);
  }
  std::string take() {
    bytes_.resize(size_);
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  std::size_t size_ = 0;
};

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
  // Room for the common case: a flag byte per step and a few bytes per write.
  Writer out(trace.loads.size() * 4 * kVarintBytes + trace.steps.size() * 2 + trace.writes.size() * 4 + 16);
  std::vector<Instruction> core(trace.coreSize, kEmptyInstruction);
  out.reserve(kVarintBytes);
  out.varint(trace.loads.size());
  for (const TraceLoad& load : trace.loads) {
    out.reserve(4 * kVarintBytes);
    out.varint(load.address);
    out.varint(load.word.low);
    out.varint(load.word.high);
    out.varint(load.program);
    core[load.address] = load.word;
  }

  std::vector<std::int64_t> lastPc(trace.starts.begin(), trace.starts.end());
  for (std::int64_t& pc : lastPc) {
    --pc;
  }
  std::vector<std::uint32_t> processes(trace.starts.size(), 1);
  out.reserve(kVarintBytes);
  out.varint(trace.steps.size());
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
      change = kProcessOneMore;
    } else if (step.processes + 1 == before) {
      change = kProcessOneLess;
    }
    const bool nextPc = step.pc == lastPc[step.program] + 1;
    // The flag byte, pc and process count, and three numbers per write.
    out.reserve((3 + 3 * writeCount) * kVarintBytes);
    out.byte(static_cast<std::uint8_t>((step.program & kProgramBit) | (writeCount << kWriteCountShift) |
                                    (change << kProcessShift) | (nextPc ? kNextPcBit : 0)));
    if (trace.starts.size() > 2) {
      out.varint(step.program);
    }
    if (!nextPc) {
      out.signedValue(static_cast<std::int64_t>(step.pc) - (lastPc[step.program] + 1));
    }
    if (change == kProcessGiven) {
      out.varint(step.processes);
    }
    for (std::size_t w = step.firstWrite; w < end; ++w) {
      const TraceWrite& write = trace.writes[w];
      Instruction& old = core[write.address];
      out.signedValue(static_cast<std::int64_t>(write.address) - step.pc);
      out.varint(old.low ^ write.word.low);
      out.varint(old.high ^ write.word.high);
      old = write.word;
    }
    lastPc[step.program] = step.pc;
    before = step.processes;
  }
  return out.take();
}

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
      Instruction& word = core[write.address];
      word.low ^= low;
      word.high ^= high;
      write.word = word;
      trace.writes.push_back(write);
    }
    lastPc[step.program] = pc;
    trace.steps.push_back(step);
  }
  return in.atEnd();
}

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
