#pragma once

// The record of one round, instruction by instruction: where the programs
// were loaded, then for every executed instruction the program, its pc, the
// words it wrote and the program's process count afterwards. Replaying the
// writes in order rebuilds the core exactly after any number of steps.

#include <cstdint>
#include <string>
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

// Reads encodeTrace's form back into `trace`, whose coreSize and starts are
// set; false when the bytes are not a whole trace for them.
bool decodeTrace(const std::string& bytes, Trace& trace);

// FNV-1a over the low and high halves of every word, in address order: the
// checksum that the page shows for the core it rebuilt.
std::uint32_t coreChecksum(const std::vector<Instruction>& core);
