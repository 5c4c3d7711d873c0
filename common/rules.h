#pragma once

// The rules and limits that the tools share, each defined once. Every tool
// and library takes them from here.

#include <cstddef>
#include <cstdint>

#include "instruction.h"

namespace rules {

// The largest core: every address of a larger one would not fit a 25-bit field.
inline constexpr std::uint32_t kLargestCoreSize = layout::kFieldLimit;
// The core size that the assembler and the new tools use when none is given.
inline constexpr std::uint32_t kDefaultCoreSize = 8000;

// The emulator loads this many instructions of a program and drops the rest.
inline constexpr std::size_t kProgramCapacity = 500;

// The viewer reads map file lines of up to this many characters whole, so a
// longer label would put the rest of a map file out of step.
inline constexpr std::size_t kMaxLabelLength = 253;

// Slots of each program's process queue; one always stays free, so a program
// has at most kQueueCapacity - 1 processes.
inline constexpr std::uint32_t kQueueCapacity = 8000;

// Instruction executions allowed in one battle, shared by both programs.
inline constexpr std::int32_t kCycleBudget = 80001;

// Placement keeps the two start addresses at least this far apart, both ways
// around the core.
inline constexpr std::int32_t kMinimumDistance = 100;
// The drawn start address lies in kMinimumDistance ... coreSize - kMinimumDistance,
// a range of coreSize - kPlacementMargin values.
inline constexpr std::uint32_t kPlacementMargin = 2 * kMinimumDistance - 1;  // 199

// Points for a win and, to each program, for a draw.
inline constexpr std::int32_t kWinScore = 3;
inline constexpr std::int32_t kDrawScore = 1;

// The most rounds of one match under the '94 rules, whose rounds are played
// in order on one thread (P-space): Zuntour's --rounds, and the furthest
// round that Zunwatch and Zundbg play their way to.
inline constexpr std::int64_t kMostRounds94 = 1000000;

}  // namespace rules
