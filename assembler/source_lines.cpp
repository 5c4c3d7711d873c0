#include "source_lines.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\v\f";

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
  // An empty source is one empty line; a final line end starts no new line.
  starts_.push_back(static_cast<std::uint32_t>(position));
  while (true) {
    position = source_.find_first_of("\r\n", position);
    if (position == std::string_view::npos) break;
    position += source_.substr(position, 2) == "\r\n" ? 2 : 1;
    if (position == source_.size()) break;
    starts_.push_back(static_cast<std::uint32_t>(position));
  }
}

std::string_view SourceLines::text(std::size_t index) const {
  const std::size_t start = starts_[index];
  const std::size_t end = source_.find_first_of("\r\n", start);
  return source_.substr(start, (end == std::string_view::npos ? source_.size() : end) - start);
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
