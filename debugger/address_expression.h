#pragma once

// The addresses that the debugger's commands take: a whole number, a name
// (a label of either warrior, or "pc"), or an expression of them with
// + - * / % and parentheses, e.g. "bomb+2" or "pc-1". A name may name its
// program first, "2.bomb"; the name handed to NameValue is then "2.bomb".
// Its value is reduced modulo the core size by the caller.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"

// The value of a name, or nothing when it names nothing.
using NameValue = std::function<std::optional<std::int64_t>(std::string_view name)>;

// The value of `text`; a failure's line says what is wrong ("unknown label
// 'x'", "division by zero", ...).
Result<std::int64_t> evaluateAddress(std::string_view text, const NameValue& nameValue);
