#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text output of the viewer. A listing line is written in pieces with
// writeText and finished with endLine. Bytes are written as they are: a
// header or a label may hold any byte value.

// Appends `text`, preceded by as many spaces as it is shorter than `width`.
// Text that is as long as `width` or longer (or a width of 0 or less) is
// appended whole, with nothing cut.
void appendPadded(std::string& out, std::string_view text, std::int32_t width);

// Appends `value` in decimal (no leading zeros, no plus sign), padded as above.
void appendPadded(std::string& out, std::int64_t value, std::int32_t width);

// Writes `text` to standard output without a line end.
void writeText(std::string_view text);

// Ends the current line of standard output. Record lines are left to the
// stream's own buffering (line by line on a terminal), which keeps listings of
// millions of records fast; the closing line of the listing flushes them, and
// nothing is written to standard error once the first record line is out, so
// the two streams still interleave in the order in which lines are written.
void endLine();
