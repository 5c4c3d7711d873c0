#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Padded text of the viewer. Bytes are kept as they are: a header or a label
// may hold any byte value.

// Appends `text`, preceded by as many spaces as it is shorter than `width`.
// Text that is as long as `width` or longer (or a width of 0 or less) is
// appended whole, with nothing cut.
void appendPadded(std::string& out, std::string_view text, std::int32_t width);

// Appends `value` in decimal (no leading zeros, no plus sign), padded as above.
void appendPadded(std::string& out, std::int64_t value, std::int32_t width);
