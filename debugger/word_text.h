#pragma once

// The text of a core word as the debugger shows it: the listing's form
// (instruction_text.h) without its leading spaces, with the names of the
// '94 rules' further opcodes and modes when the round plays by them, e.g.
// "MOV.I  $     0, $     1".

#include <cstdint>
#include <string>

#include "instruction.h"

std::string wordText(const Instruction& word, std::uint32_t coreSize, bool rules94);
