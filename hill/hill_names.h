#pragma once

// Warriors' names and authors as the hill keeps and compares them: valid
// UTF-8 without control or format characters (so that no name can pass for
// another in a page), in Unicode normal form C, without leading or trailing
// white space. Sources themselves are kept byte for byte.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct NormalName {
  std::optional<std::string> name;  // when taken
  std::string fault;                // why not, as the end of a sentence
};

// Refuses invalid UTF-8 and characters of the general categories Cc
// (controls, U+0085 among them), Cf (format characters: zero-width spaces
// and joiners, direction marks and overrides, the byte order mark), Zl and
// Zp (line and paragraph separators), Co (private use), Cs (surrogates)
// and Cn (unassigned code points and noncharacters).
NormalName normalName(std::string_view text);

// The line (from 1) of the first byte sequence that is not UTF-8; nothing
// for valid UTF-8.
std::optional<std::size_t> firstLineNotUtf8(std::string_view text);
