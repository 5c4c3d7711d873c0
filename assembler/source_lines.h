#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The lines of a source text. A UTF-8 byte order mark at its start is
// skipped; a line ends at a line feed, a carriage return and line feed, or a
// carriage return alone. Holds only where each line starts.
class SourceLines {
 public:
  explicit SourceLines(std::string_view source);

  std::size_t size() const { return starts_.size(); }
  // The text of line `index` (counting from 0) without its line end.
  std::string_view text(std::size_t index) const;
  // Line numbers count from 1.
  static int number(std::size_t index) { return static_cast<int>(index) + 1; }

  // The index of the first line of the program: the first line that starts
  // with ";redcode" (any suffix), so that mail or news headers before it are
  // left out; 0 when there is none.
  std::size_t programStart() const;

 private:
  std::string_view source_;
  std::vector<std::uint32_t> starts_;
};

// The text of a comment line ";KEYWORD text" (blanks before ';' allowed, the
// keyword followed by a blank or the line's end), trimmed; nothing when the
// line is no such line. `column` gets the column where the text starts.
std::optional<std::string_view> commentField(std::string_view line, std::string_view keyword, int* column = nullptr);
