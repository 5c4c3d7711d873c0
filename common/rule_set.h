#pragma once

// The two rule sets that the engine plays by. Zunak's rules are those of the
// object files: 15 opcodes, 5 addressing modes, a process queue of 8000 slots
// of which one stays free, fields of any 25-bit value, and RET. The '94 rules
// add SNE, NOP, LDP and STP, the A-field modes *, { and }, and P-space; they
// run RET as DAT.

#include <cstdint>

enum class Rules : std::uint8_t {
  zunak,   // Zunak's rules
  icws94,  // the '94 rules
};
