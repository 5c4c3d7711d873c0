#pragma once

#include <cstdint>
#include <string>

#include "assembler.h"

// The text that "Zunasm --print" writes for an assembled program: its name,
// author, core size and start, then one line per instruction in the viewer's
// text form with its address and labels, the start marked with '>':
//
//   Name:      Imp
//   Author:    A. N. Other
//   Core size: 8000
//   Start:     1
//        0:   DAT.F   #     0, $     0
//   >    1:   MOV.I   $     0, $     1     imp
std::string programListing(const Assembly& assembly, std::uint32_t coreSize);
