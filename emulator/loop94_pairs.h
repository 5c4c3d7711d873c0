// What the two handler sets of the '94 battle loop share: the pairs of
// opcode and handler modifier that both are built from, and the loop's state
// as the State of execution94.h. The forms that every battle runs take the
// handlers of loop94_rules.h, the counted form (loop94_counted.cpp) one
// handler for each pair.
#pragma once

#include <array>
#include <cstdint>

#include "battle_loop.h"
#include "execution94.h"

namespace {

using execution94::kModifiers;
using execution94::kOpcodes;

// The pairs of an opcode and a handler modifier, numbered in order.
struct OpcodeModifier {
  unsigned opcode;
  unsigned modifier;
};
constexpr bool isHandlerPair(unsigned opcode, unsigned modifier) {
  return execution94::opcodeClass(opcode) == opcode && execution94::handlerModifier(opcode, modifier) == modifier;
}
constexpr unsigned countPairs() {
  unsigned count = 0;
  for (unsigned opcode = 0; opcode < kOpcodes; ++opcode) {
    for (unsigned modifier = 0; modifier < kModifiers; ++modifier) {
      count += isHandlerPair(opcode, modifier) ? 1 : 0;
    }
  }
  return count;
}
constexpr unsigned kPairs = countPairs();
constexpr auto kPairList = [] {
  std::array<OpcodeModifier, kPairs> pairs{};
  unsigned next = 0;
  for (unsigned opcode = 0; opcode < kOpcodes; ++opcode) {
    for (unsigned modifier = 0; modifier < kModifiers; ++modifier) {
      if (isHandlerPair(opcode, modifier)) {
        pairs[next++] = {opcode, modifier};
      }
    }
  }
  return pairs;
}();
constexpr unsigned pairIndex(unsigned opcode, unsigned modifier) {
  for (unsigned p = 0; p < kPairs; ++p) {
    if (kPairList[p].opcode == opcode && kPairList[p].modifier == modifier) {
      return p;
    }
  }
  return kPairs;
}

// The loop's state as the State of execution94.h for the steps of program
// P: the loop's words and reduction, and P's P-space.
template <int P, class State>
struct ProgramState {
  State& s;
  std::uint32_t size;
  LOOP_INLINE std::uint64_t read(std::uint32_t address) const { return s.read(address); }
  LOOP_INLINE void write(std::uint32_t address, std::uint64_t w) const {
    if constexpr (State::kCounts) {
      s.template writeBy<P>(address, w);
    } else {
      s.write(address, w);
    }
  }
  LOOP_INLINE std::uint32_t reduce(std::uint32_t x) const { return s.reduce(x); }
  LOOP_INLINE std::uint32_t loadP(std::uint32_t index) const { return s.pSpace[P].load(index); }
  LOOP_INLINE void storeP(std::uint32_t index, std::uint32_t value) const { s.pSpace[P].store(index, value); }
};

}  // namespace
