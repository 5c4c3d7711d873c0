#pragma once

// Shorthand shared by the engine's tests.

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core.h"
#include "instruction.h"
#include "support/object_file_writer.h"

// Shows a word by its fields in test failures.
inline void PrintTo(const Instruction& w, std::ostream* out) {
  *out << "{op " << static_cast<unsigned>(w.opcode()) << " mod " << static_cast<unsigned>(w.modifier()) << " A "
       << static_cast<unsigned>(w.aMode()) << ":" << w.aField() << " B " << static_cast<unsigned>(w.bMode()) << ":"
       << w.bField() << " = 0x" << std::hex << std::setw(8) << std::setfill('0') << w.high << std::setw(8) << w.low
       << std::dec << "}";
}

namespace engine_test {

inline constexpr AddressMode kDir = AddressMode::Direct;
inline constexpr AddressMode kImm = AddressMode::Immediate;
inline constexpr AddressMode kInd = AddressMode::Indirect;
inline constexpr AddressMode kDec = AddressMode::PreDecrement;
inline constexpr AddressMode kInc = AddressMode::PostIncrement;
inline constexpr AddressMode kMode5 = static_cast<AddressMode>(5);
inline constexpr AddressMode kMode6 = static_cast<AddressMode>(6);
inline constexpr AddressMode kMode7 = static_cast<AddressMode>(7);

// A word with modifier .F unless another is given.
inline Instruction w(Opcode opcode, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
                     std::uint32_t bField, Modifier modifier = Modifier::F) {
  return testing_support::word(opcode, aMode, aField, bMode, bField, modifier);
}

// A word with an opcode that has no mnemonic.
inline Instruction unnamed(std::uint32_t opcode, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
                           std::uint32_t bField) {
  return w(static_cast<Opcode>(opcode), aMode, aField, bMode, bField);
}

// A cleared core of `size` words; the test process cannot go on without it.
inline std::unique_ptr<Core> makeCore(std::uint32_t size) {
  std::unique_ptr<Core> core = Core::create(size);
  if (!core) {
    std::abort();
  }
  return core;
}

// Every entry waiting in the queue, oldest first; leaves it empty.
inline std::vector<std::uint32_t> drain(ProcessQueue& queue) {
  std::vector<std::uint32_t> entries;
  while (!queue.empty()) {
    entries.push_back(queue.pop());
  }
  return entries;
}

// Lowers the address-space limit of the calling process to a little more than
// it uses, so that any large allocation after it fails. For death tests only.
inline void limitAddressSpaceToCurrentUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  rlim_t used = 0;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      used = std::stoull(line.substr(7)) * 1024;
    }
  }
  const rlim_t limit = used + (64u << 20);
  const rlimit bound{limit, limit};
  setrlimit(RLIMIT_AS, &bound);
}

// Warriors that live for whole battles in a core of `size` words (every
// word .I): an imp, a splitter that fills its queue and splits on at the
// limit, and a stone that bombs every fourth word.
struct LivingWarriors {
  std::vector<Instruction> imp;
  std::vector<Instruction> splitter;
  std::vector<Instruction> stone;
};
inline LivingWarriors livingWarriors(std::uint32_t size) {
  const Modifier i = Modifier::I;
  return {{w(Opcode::MOV, kDir, 0, kDir, 1, i)},
          {w(Opcode::SPL, kDir, 0, kDir, 0, i), w(Opcode::JMP, kDir, size - 1, kDir, 0, i)},
          {w(Opcode::ADD, kImm, 4, kDir, 3, i), w(Opcode::MOV, kDir, 2, kInd, 2, i),
           w(Opcode::JMP, kDir, size - 2, kDir, 0, i), w(Opcode::DAT, kImm, 0, kImm, 0, i)}};
}

}  // namespace engine_test
