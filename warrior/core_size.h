#pragma once

// The checks on the core size of a run, made once for every tool that loads
// warriors, each fault with its one message:
//
//   a --core-size outside 1 ... 2^25     TOOL: error: --core-size: 0 is not a core size from 1 to 33554432
//   an object file's core size outside   PATH: error: compiled for core size 0, outside 1 to 33554432
//   an object file for another size      PATH: error: compiled for core size 800, not the 8000 of --core-size
//                                        (or "of FIRST.obj", whose core size the run took)
//   two programs to place in 199 words   TOOL: error: --core-size: core size 199 leaves no room to place
//                                        two programs 100 words apart (or "PATH: error: core size 199 ...")

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The core size of a run and where it came from: "--core-size", the path of
// the object file that set it, or empty for the default.
struct RunCoreSize {
  std::uint32_t size = 0;
  std::string origin;
};

// Whether a core can have `size` words.
bool isCoreSize(std::int64_t size);

// "N is not a core size from 1 to 33554432": why a --core-size is refused.
std::string coreSizeRangeFault(std::int64_t size);

// The message for an object file `path` compiled for `fileCoreSize`, or
// nothing when the run can use it: its size must be a core size, and the
// run's when the run's is a core size.
std::optional<std::string> objectCoreSizeFault(std::string_view path, std::uint32_t fileCoreSize,
                                               const RunCoreSize& run);

// Whether two programs can be placed in a core of this size: all but
// rules::kPlacementMargin (199) can.
bool canPlace(std::uint32_t coreSize);

// The message when the run places two programs in a core where they cannot
// be placed, blaming where the size came from; nothing when they can be.
std::optional<std::string> placementFault(const RunCoreSize& run, std::string_view toolName);
