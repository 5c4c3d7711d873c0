#pragma once

// The text form of one instruction word, as the listing shows it between the
// address and the labels:
//
//   "   " mnemonic modifier "  " A-mode " " A-value ", " B-mode " " B-value
//
// e.g. "   ADD.AB  #    4, $   -1" for a core size of 200 and a width of 4.
// Mnemonics and modifier texts are three characters each, so the columns
// after them line up for every word; opcodes, modifiers and modes that the
// rules do not name (instruction_set.h) print as question marks. Every 64-bit
// pattern has a text form. The viewer, the assembler's listing and every
// tool that shows a word use this one form.

#include <cstdint>
#include <string>

#include "instruction.h"
#include "rule_set.h"

// The signed number shown for a stored A- or B-field: a field above half the
// core size stands for the negative distance field - coreSize. The field is
// not reduced first, so a field at or above the core size shows a positive
// difference.
std::int32_t displayValue(std::uint32_t field, std::uint32_t coreSize);

// The width of every padded number of a listing: one more than the number of
// decimal digits of the core size (a core size of 0 has no digits), so a core
// size always gets one leading space.
std::int32_t fieldWidthFor(std::uint32_t coreSize);

// Appends the text form of `word` under `rules` to `out`, both numbers
// right-justified in `fieldWidth` characters (a longer number is written
// whole).
void appendInstructionText(std::string& out, const Instruction& word, std::uint32_t coreSize,
                           std::int32_t fieldWidth, Rules rules = Rules::zunak);

// The text form of `word` on its own.
std::string instructionText(const Instruction& word, std::uint32_t coreSize, std::int32_t fieldWidth,
                            Rules rules = Rules::zunak);
