#pragma once

// Values given to the names of a source from outside: Zunopt's candidates
// and Zuntour's -D NAME=VALUE. A name that the source defines with EQU gets
// the value as the text of that EQU, in place, so that the names whose EQU
// texts use it follow and every line keeps its number; any other name is
// handed to the assembler as a definition, as Zunasm's -D defines it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler.h"

// The source with the values set: its text, and the definitions of the
// names that it defines with no EQU.
struct ValuedSource {
  std::string text;
  std::vector<Definition> definitions;
};

// Sets every value in `text`; a later value of a name replaces an earlier one.
ValuedSource withValues(std::string_view text, const std::vector<Definition>& values);

// Whether a line of the program (after a ";redcode" line, if there is one)
// is "NAME EQU ...".
bool definesByEqu(std::string_view text, std::string_view name);

// Whether `name` stands as a whole word outside comments in the program.
bool usesName(std::string_view text, std::string_view name);

// The offset just past the line end of the ";redcode" line that the program
// starts after; 0 when the source has none.
std::size_t afterRedcodeLine(std::string_view text);

// Reads "NAME=VALUE" (VALUE a decimal integer with an optional sign, of at
// most 18 digits); nothing when it is not of that form.
std::optional<Definition> parseValue(std::string_view text);
