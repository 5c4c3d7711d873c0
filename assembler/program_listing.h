#pragma once

#include <cstdint>
#include <string>

#include "assembler.h"
#include "decoded_instruction.h"
#include "hill_settings.h"

// The text that "Zunasm --print" writes for an assembled program: its name,
// author, core size and start, then one line per instruction with its
// address and labels, the start marked with '>':
//
//   Name:      Imp
//   Author:    A. N. Other
//   Core size: 8000
//   Start:     1
//        0:   DAT.F   #     0, $     0
//   >    1:   MOV.I   $     0, $     1     imp
//
// With `showSettings` (a hill was chosen, or the program needs the '94
// rules) the settings follow the start, and for a program that needs the
// '94 rules, what needs them and its P-space identifier:
//
//   Settings:  94: 8000 processes, 80000 cycles, length 100, distance 100, P-space 500
//   Rules:     '94 (the opcode SNE on line 3)
//   PIN:       7
std::string programListing(const Assembly& assembly, const HillSettings& settings, bool showSettings);

// The program in the load-file format that other simulators read: comment
// lines with its name and author, a ";assert" of the core size its fields
// were reduced by, ORG with the start, PIN when it has one, one instruction
// per line with its modifier and both modes, as decodedInstructionText
// writes it, and END:
//
//   ;redcode-94
//   ;name Imp
//   ;assert CORESIZE == 8000
//      ORG     0
//      MOV.I   $     0, $     1
//      END
std::string loadFileText(const Assembly& assembly, std::uint32_t coreSize);
