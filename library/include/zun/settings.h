#pragma once

// The rules that warriors are assembled and played by, given as the tools
// take them: a hill (a row of the settings table, as --hill NAME) and single
// values in its place (--core-size, --max-processes, ...), or no hill for the
// object format's rules (Zunak's, as Zuntour plays without --hill) in a core
// of core_size words.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zun/export.h"

namespace zun {

struct ZUN_API Settings {
  // A row of the table (hillNames()); empty for the object format's rules.
  std::string hill;
  // Single values that replace the row's. Without a hill only coreSize may be
  // given (default 8000). A row with P-space gives another core size a
  // P-space of a sixteenth of it, unless pSpaceSize is given too.
  std::optional<std::int64_t> coreSize;
  std::optional<std::int64_t> maxProcesses;
  std::optional<std::int64_t> maxCycles;
  std::optional<std::int64_t> maxLength;  // 1 to 500
  std::optional<std::int64_t> minDistance;
  std::optional<std::int64_t> pSpaceSize;
  // How sources' sums are read: as the row reads them unless one of these
  // is set (the public hills' rows as their assembler read them, the row
  // zunak as C does). hillArithmetic takes the hills' reading
  // (--hill-arithmetic), cArithmetic C's (--c-arithmetic); both need a hill,
  // and not both may be set.
  bool hillArithmetic = false;
  bool cArithmetic = false;
  // -D NAME=VALUE, set in every source in this order (with a hill): a source
  // that defines NAME with EQU gets VALUE as that EQU's text, any other has
  // NAME defined. A later value of a name replaces an earlier one.
  std::vector<std::pair<std::string, std::int64_t>> values;
};

// The values that settings come to: the row with the single values in place.
struct ZUN_API Rules {
  std::string hill;      // empty for the object format's rules
  bool rules94 = false;  // played by the '94 rules (every hill)
  std::uint32_t coreSize = 0;
  std::uint32_t maxProcesses = 0;
  std::uint32_t maxCycles = 0;  // turns of each warrior before a round is a tie
  std::uint32_t maxLength = 0;
  std::uint32_t minDistance = 0;
  std::uint32_t pSpaceSize = 0;
  // Sources' sums read as the hills' assembler read them (else as C does).
  bool hillArithmetic = false;
};

ZUN_API bool operator==(const Rules& left, const Rules& right);
inline bool operator!=(const Rules& left, const Rules& right) { return !(left == right); }

// The rules of `settings`; throws zun::Error when they make no match or a
// value is out of range, with the message the tools give.
ZUN_API Rules resolve(const Settings& settings);

// The rows of the settings table, in its order.
ZUN_API std::vector<std::string> hillNames();

// The library's version, "MAJOR.MINOR.PATCH" (that of the tools it came with).
ZUN_API std::string version();

}  // namespace zun
