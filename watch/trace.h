#pragma once

// The record of one round, instruction by instruction: where the programs
// were loaded, then for every executed instruction the program, its pc, the
// words it wrote and the program's process count afterwards. Replaying the
// writes in order rebuilds the core exactly after any number of steps.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instruction.h"

struct TraceWrite {
  std::uint32_t address = 0;
  Instruction word;  // the whole word after the write
};

// A word put into the core before the first step, by loading `program`.
struct TraceLoad {
  std::uint32_t address = 0;
  Instruction word;
  std::uint8_t program = 0;
};

struct TraceStep {
  std::uint8_t program = 0;      // the queue index of the program that moved
  std::uint32_t pc = 0;          // the address of the instruction executed
  std::uint32_t processes = 0;   // that program's processes after the step
  std::uint32_t firstWrite = 0;  // its writes are writes[firstWrite ... next step's firstWrite)
};

struct Trace {
  std::uint32_t coreSize = 0;
  // Each program's first pc, by queue index: one entry per program.
  std::vector<std::uint32_t> starts;
  std::vector<TraceLoad> loads;  // in the order of loading: a later word overwrites an earlier one
  std::vector<TraceStep> steps;
  std::vector<TraceWrite> writes;

  std::size_t writeEnd(std::size_t step) const {
    return step + 1 < steps.size() ? steps[step + 1].firstWrite : writes.size();
  }
};

// The compact binary form of a trace that the replay page reads, made of
// unsigned LEB128 numbers ("varints"; a signed number is zigzag-mapped first):
//
//   load count, then per load: address, low half, high half, program
//   step count, then per step:
//     one flag byte: bit 0 the program; bits 1-3 the number of writes;
//       bits 4-5 the process count: 0 unchanged, 1 one more, 2 one less,
//       3 given next; bit 6 set when pc is that program's previous pc + 1
//       (before its first step, its start address)
//     [the program, in place of bit 0] when there are more than two
//     [signed: pc - (previous pc + 1)] when bit 6 is clear
//     [the process count] when bits 4-5 are 3
//     per write: signed: address - pc; low half and high half, each XORed
//       with the word that the address held before the write
//
// XORed halves are small for the common writes (a B-field that changes by
// one), and applying the same XOR again undoes a write, so the page steps
// backwards as cheaply as forwards. The core size and the starts are not
// part of this form: the page has them beside it.
std::string encodeTrace(const Trace& trace);

// The numbers of the form.
namespace trace_form {
// The flag byte of a step.
inline constexpr std::uint8_t kProgramBit = 0x01;
inline constexpr unsigned kWriteCountShift = 1;
inline constexpr std::uint8_t kWriteCountMask = 0x07;
inline constexpr unsigned kProcessShift = 4;
inline constexpr std::uint8_t kProcessMask = 0x03;
inline constexpr std::uint8_t kProcessSame = 0;
inline constexpr std::uint8_t kProcessOneMore = 1;
inline constexpr std::uint8_t kProcessOneLess = 2;
inline constexpr std::uint8_t kProcessGiven = 3;
inline constexpr std::uint8_t kNextPcBit = 0x40;
// Varints.
inline constexpr unsigned kVarintBits = 7;
inline constexpr std::uint8_t kVarintMore = 0x80;
inline constexpr std::uint8_t kVarintPayload = 0x7F;
// The most bytes of a 64-bit varint.
inline constexpr std::size_t kVarintBytes = (64 + kVarintBits - 1) / kVarintBits;
}  // namespace trace_form

// encodeTrace's form of a round, made as the round is played: `head` holds
// the loads and the step count, `body` the steps; the form is the one
// after the other.
struct EncodedTrace {
  std::string head;
  // The body's bytes, not zeroed first: a round's room is asked for at
  // once, and the memory that its steps do not fill is never touched.
  std::unique_ptr<char[]> bodyBytes;
  std::size_t bodySize = 0;
  std::size_t steps = 0;

  std::string_view body() const { return {bodyBytes.get(), bodySize}; }
  std::size_t size() const { return head.size() + bodySize; }
  std::string bytes() const { return head + std::string(body()); }
};

// Writes encodeTrace's form one step at a time, as a round is played, so
// that a round's steps are never held apart from their bytes. The one
// writer of the form: encodeTrace runs a whole trace through it.
class TraceEncoder {
 public:
  // A trace of a core of `coreSize` words whose programs start at `starts`
  // (by queue index) once `loads` are loaded; room for `expectedSteps` steps
  // of one write is made at once.
  TraceEncoder(std::uint32_t coreSize, std::span<const std::uint32_t> starts, std::span<const TraceLoad> loads,
               std::size_t expectedSteps = 0);

  // The next step: `program` executed `pc`, wrote `writes` (each address
  // once, with its word after the step; at most kMostWrites) and was left
  // with `processes` processes.
  void step(std::uint8_t program, std::uint32_t pc, std::span<const TraceWrite> writes, std::uint32_t processes);

  std::size_t steps() const { return steps_; }
  // The whole form, once every step is in.
  EncodedTrace finish();

  static constexpr std::size_t kMostWrites = trace_form::kWriteCountMask;

 private:

  void reserve(std::size_t count) {
    if (static_cast<std::size_t>(end_ - at_) < count) {
      grow(count);
    }
  }
  void grow(std::size_t count);

  // The room that step() makes before it writes: the flag byte, program,
  // pc and process count, and three numbers per write.
  static constexpr std::size_t kStepRoom = (4 + 3 * kMostWrites) * trace_form::kVarintBytes;
  // The bytes of a common step, a flag byte and a write of a few bytes.
  static constexpr std::size_t kBytesPerStep = 6;
  // Each writes at `at` and moves it on. Static, on a pointer of the
  // caller's: a byte stored through a member's pointer could be any member,
  // which would then be read again after every byte.
  static void byte(char*& at, std::uint8_t value) { *at++ = static_cast<char>(value); }
  static void varint(char*& at, std::uint64_t value) {
    while (value > trace_form::kVarintPayload) {
      byte(at, static_cast<std::uint8_t>((value & trace_form::kVarintPayload) | trace_form::kVarintMore));
      value >>= trace_form::kVarintBits;
    }
    byte(at, static_cast<std::uint8_t>(value));
  }
  static void signedValue(char*& at, std::int64_t value) {
    varint(at, value < 0 ? (static_cast<std::uint64_t>(-(value + 1)) << 1) | 1 : static_cast<std::uint64_t>(value) << 1);
  }

  std::string head_;
  std::unique_ptr<char[]> body_;
  char* at_ = nullptr;   // the next byte of body_
  char* end_ = nullptr;  // the end of body_'s room
  // The core as the steps so far left it, for the XORs of the writes.
  std::vector<Instruction> core_;
  std::vector<std::int64_t> lastPc_;
  std::vector<std::uint32_t> processes_;
  bool manyPrograms_ = false;
  std::size_t steps_ = 0;
};

inline void TraceEncoder::step(std::uint8_t program, std::uint32_t pc, std::span<const TraceWrite> writes,
                               std::uint32_t processes) {
  using namespace trace_form;
  assert(program < processes_.size() && writes.size() <= kMostWrites);
  std::uint32_t& before = processes_[program];
  std::uint8_t change = kProcessGiven;
  if (processes == before) {
    change = kProcessSame;
  } else if (processes == before + 1) {
    change = kProcessOneMore;
  } else if (processes + 1 == before) {
    change = kProcessOneLess;
  }
  std::int64_t& lastPc = lastPc_[program];
  const bool nextPc = pc == lastPc + 1;
  reserve(kStepRoom);
  char* at = at_;
  byte(at, static_cast<std::uint8_t>((program & kProgramBit) | (writes.size() << kWriteCountShift) |
                                     (change << kProcessShift) | (nextPc ? kNextPcBit : 0)));
  if (manyPrograms_) {
    varint(at, program);
  }
  if (!nextPc) {
    signedValue(at, static_cast<std::int64_t>(pc) - (lastPc + 1));
  }
  if (change == kProcessGiven) {
    varint(at, processes);
  }
  Instruction* const core = core_.data();
  for (const TraceWrite& write : writes) {
    Instruction& old = core[write.address];
    const Instruction written = write.word;
    signedValue(at, static_cast<std::int64_t>(write.address) - pc);
    varint(at, old.low ^ written.low);
    varint(at, old.high ^ written.high);
    old = written;
  }
  at_ = at;
  lastPc = pc;
  before = processes;
  ++steps_;
}

// Reads encodeTrace's form back into `trace`, whose coreSize and starts are
// set; false when the bytes are not a whole trace for them.
bool decodeTrace(const std::string& bytes, Trace& trace);

// FNV-1a over the low and high halves of every word, in address order: the
// checksum that the page shows for the core it rebuilt.
std::uint32_t coreChecksum(const std::vector<Instruction>& core);
