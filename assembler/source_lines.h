#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The lines of a source text. A UTF-8 byte order mark at its start is
// skipped; a line ends at a line feed, a carriage return and line feed, or a
// carriage return alone. A line that ends in '\' is joined with the next one
// (the '\' and the line end are left out), even inside a comment; the
// joined text is one line that carries the number of its first line.
class SourceLines {
 public:
  // A line put where another stood: a copy of a line of the file, the one
  // numbered `number`, with text of its own.
  struct Copy {
    std::string text;
    int number = 0;
  };

  explicit SourceLines(std::string_view source);
  // Its texts may point into itself, so it stays where it was made.
  SourceLines(const SourceLines&) = delete;
  SourceLines& operator=(const SourceLines&) = delete;

  std::size_t size() const { return lines_.size(); }
  // The text of line `index` (counting from 0) without its line end.
  std::string_view text(std::size_t index) const;
  // The number in the file (counting from 1) of the first line of `index`.
  int number(std::size_t index) const { return lines_[index].number; }
  // The number of the file's last line (1 for an empty file).
  int lastNumber() const { return lastNumber_; }
  // The text of the file's line numbered `number` as it stands, without
  // its line end, joined or not; nothing past the last line.
  std::optional<std::string_view> fileLine(int number) const;
  // Where column `column` of the line numbered `number` lies in the file:
  // in a joined line, a column past the first part lies in a later line.
  std::pair<int, int> locate(int number, int column) const;

  // Puts in place of each line `index` (counting as before any of them are
  // replaced) the copies given, for indices in increasing order.
  void replaceLines(std::vector<std::pair<std::size_t, std::vector<Copy>>> replacements);

  // The index of the first line of the program: the first line that starts
  // with ";redcode" (any suffix), so that mail or news headers before it are
  // left out; 0 when there is none.
  std::size_t programStart() const;

 private:
  struct Line {
    std::uint32_t start = 0;  // where its text starts in the source
    std::uint32_t end = 0;
    int number = 0;
    // For a joined line: its text in joined_ and the length of each part.
    std::optional<std::size_t> joined;
    // For a copy: its text in copies_.
    std::optional<std::size_t> copy;
  };
  struct JoinedLine {
    std::string text;
    std::vector<std::size_t> parts;
  };

  std::string_view source_;
  // Where each line of the file starts and ends in the source.
  std::vector<std::pair<std::size_t, std::size_t>> physical_;
  std::vector<Line> lines_;
  // The lines of the file, in order, once lines_ holds copies.
  std::vector<Line> fileLines_;
  std::vector<JoinedLine> joined_;
  std::vector<std::string> copies_;
  int lastNumber_ = 1;
};

// The text of a comment line ";KEYWORD text" (blanks before ';' allowed, the
// keyword followed by a blank or the line's end), trimmed; nothing when the
// line is no such line. `column` gets the column where the text starts.
std::optional<std::string_view> commentField(std::string_view line, std::string_view keyword, int* column = nullptr);
