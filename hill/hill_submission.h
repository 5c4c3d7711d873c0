#pragma once

// What the hill takes from a submitter, checked before anything is stored:
// a source within the size limit that assembles by the hill's rules and
// names its warrior and its author.

#include <cstddef>
#include <string>
#include <vector>

#include "warrior.h"

// The '94 rules of the settings row `hill`; a failure for a name that is no
// row.
Result<PlaySettings> hillRules(const std::string& hill);

struct CheckedSource {
  Warrior warrior;  // name and author set
  std::vector<std::string> warnings;
};

// Why a source is refused, which the server answers with its own status.
enum class SourceFault {
  TooLarge,  // over the size limit
  Invalid,   // empty, a NUL byte, no ;name or ;author, a name too long
  Assembly,  // the assembler's or loader's errors
};

struct SourceRefusal {
  SourceFault fault = SourceFault::Invalid;
  std::vector<std::string> lines;  // compiler-style lines for Assembly
};

// The name that a submitted source has in the assembler's messages.
inline constexpr const char* kSubmissionLabel = "submission.red";
// The longest name and author taken, in bytes.
inline constexpr std::size_t kMaxNameBytes = 80;

struct SourceCheck {
  std::optional<CheckedSource> source;
  SourceRefusal refusal;  // when source is empty
};

SourceCheck checkSource(const std::string& text, const PlaySettings& rules, std::size_t maxBytes);
