/*
 * Splits a source into lines in two layers: physical_ holds the file's own lines, and lines_ the
 * logical ones, in which continued lines are joined and lines can later be replaced by copies. A
 * logical line refers to the source by offsets, or to joined_ or copies_ by index, and text()
 * picks among the three. The source is only viewed, so the caller's text must outlive the object.
 * Once copies are in, fileLines_ keeps the earlier list, from which locate() still maps a column
 * back to the file.
 */
#include "source_lines.h"

#include <algorithm>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\v\f";

// Folds only the text, so the prefix must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

SourceLines::SourceLines(std::string_view source) : source_(source) {
  std::size_t position = source_.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  // Every line of the file, each as where it starts and ends. An empty
  // source is one empty line; a final line end starts no new line.
  std::vector<std::pair<std::size_t, std::size_t>>& physical = physical_;
  while (true) {
    const std::size_t end = std::min(source_.find_first_of("\r\n", position), source_.size());
    physical.emplace_back(position, end);
    if (end == source_.size()) break;
    // A carriage return and line feed are stepped over together; taken one by one they would make
    // an extra empty line and put later numbers off.
    position = end + (source_.substr(end, 2) == "\r\n" ? 2 : 1);
    if (position == source_.size()) break;
  }
  lastNumber_ = static_cast<int>(physical.size());
  // A '\' at the end of the last line joins it with nothing.
  const auto continues = [&](std::size_t i) {
    return physical[i].second > physical[i].first && source_[physical[i].second - 1] == '\\';
  };
  for (std::size_t i = 0; i < physical.size(); ++i) {
    Line line{static_cast<std::uint32_t>(physical[i].first), static_cast<std::uint32_t>(physical[i].second),
              static_cast<int>(i) + 1, std::nullopt, std::nullopt};
    if (continues(i)) {
      JoinedLine joined;
      // Advances the outer loop's index too, so the lines joined here are not added again on their
      // own. It stops on the last part, and the outer loop steps past it.
      for (;; ++i) {
        const auto [start, end] = physical[i];
        const bool more = continues(i);
        // Part lengths leave out the '\', so they add up to the length of the joined text, which
        // locate() relies on.
        const std::size_t length = end - start - (more ? 1 : 0);
        joined.text.append(source_.substr(start, length));
        joined.parts.push_back(length);
        if (!more || i + 1 == physical.size()) break;
      }
      line.joined = joined_.size();
      joined_.push_back(std::move(joined));
    }
    lines_.push_back(line);
  }
}

// A view of a copy may become invalid at the next replaceLines, which can move the strings in
// copies_.
std::string_view SourceLines::text(std::size_t index) const {
  const Line& line = lines_[index];
  if (line.copy) return copies_[*line.copy];
  if (line.joined) return joined_[*line.joined].text;
  return source_.substr(line.start, line.end - line.start);
}

std::optional<std::string_view> SourceLines::fileLine(int number) const {
  if (number < 1 || static_cast<std::size_t>(number) > physical_.size()) return std::nullopt;
  const auto [start, end] = physical_[static_cast<std::size_t>(number - 1)];
  return source_.substr(start, end - start);
}

// Walks the lines and the replacements side by side. A replacement without copies removes its
// line. An index that is repeated or out of order would never be met, and would block those after
// it.
void SourceLines::replaceLines(std::vector<std::pair<std::size_t, std::vector<Copy>>> replacements) {
  if (replacements.empty()) return;
  // Kept at the first replacement only: copies may repeat line numbers, and the binary search in
  // locate() needs them in order.
  if (fileLines_.empty()) fileLines_ = lines_;
  std::vector<Line> lines;
  auto next = replacements.begin();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (next == replacements.end() || next->first != i) {
      lines.push_back(lines_[i]);
      continue;
    }
    for (Copy& copy : next->second) {
      Line line;
      line.number = copy.number;
      line.copy = copies_.size();
      copies_.push_back(std::move(copy.text));
      lines.push_back(line);
    }
    ++next;
  }
  lines_ = std::move(lines);
}

std::pair<int, int> SourceLines::locate(int number, int column) const {
  const std::vector<Line>& fileLines = fileLines_.empty() ? lines_ : fileLines_;
  const auto found = std::lower_bound(fileLines.begin(), fileLines.end(), number,
                                      [](const Line& line, int n) { return line.number < n; });
  if (found == fileLines.end() || found->number != number || !found->joined) {
    return {number, column};
  }
  const std::vector<std::size_t>& parts = joined_[*found->joined].parts;
  std::size_t part = 0;
  auto rest = static_cast<std::size_t>(std::max(column, 1));
  while (part + 1 < parts.size() && rest > parts[part]) {
    rest -= parts[part];
    ++part;
  }
  return {number + static_cast<int>(part), static_cast<int>(rest)};
}

std::size_t SourceLines::programStart() const {
  for (std::size_t i = 0; i < size(); ++i) {
    std::string_view line = text(i);
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first != std::string_view::npos && startsWithIgnoringCase(line.substr(first), ";redcode")) {
      return i;
    }
  }
  return 0;
}

// The keyword must be in lower case. In "  ;name  Imp " the text is "Imp" and the column 10, while
// ";names" does not match "name". A keyword with nothing after it gives an empty text, not
// nothing, and the column just past the line's end. The column is left untouched when the line
// does not match.
std::optional<std::string_view> commentField(std::string_view line, std::string_view keyword, int* column) {
  const std::size_t semicolon = line.find_first_not_of(kBlanks);
  if (semicolon == std::string_view::npos || line[semicolon] != ';') return std::nullopt;
  std::size_t position = semicolon + 1;
  if (!startsWithIgnoringCase(line.substr(position), keyword)) return std::nullopt;
  position += keyword.size();
  if (position < line.size() && kBlanks.find(line[position]) == std::string_view::npos) return std::nullopt;
  position = std::min(line.find_first_not_of(kBlanks, position), line.size());
  if (column) *column = static_cast<int>(position) + 1;
  const std::size_t last = line.find_last_not_of(kBlanks);
  return line.substr(position, last == std::string_view::npos || last < position ? 0 : last - position + 1);
}
