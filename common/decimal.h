#pragma once

#include <cstdint>
#include <string_view>

// Reads a decimal number the way both tools read command-line arguments and
// map-file lines: leading white space is skipped, one optional sign is taken,
// then digits up to the first other character. Text without digits reads as
// 0; a value beyond 32 bits wraps modulo 2^32.
std::int32_t parseDecimal(std::string_view text);
