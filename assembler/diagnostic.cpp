/*
 * Turns a diagnostic into text for the user: a location line for the message, another for its
 * note, and the source line with a caret under the column. The functions share no state. The
 * parser calls quote while it builds messages, so formatDiagnostic copies them unchanged.
 */
#include "diagnostic.h"

#include <algorithm>

namespace {

// Longer text is cut short in messages; a label of 250 characters is of no
// more help in full than its start.
constexpr std::size_t kQuotedLength = 64;

// A longer line is shown as this many bytes around the column.
constexpr std::size_t kExcerptWidth = 120;
constexpr std::size_t kExcerptBefore = 60;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string formatDiagnostic(std::string_view sourceName, const Diagnostic& diagnostic) {
  std::string text(sourceName);
  text += ':' + std::to_string(diagnostic.line) + ':' + std::to_string(diagnostic.column) + ": ";
  text += diagnostic.severity == Diagnostic::Severity::Error ? "error: " : "warning: ";
  text += diagnostic.message;
  return text;
}

std::string formatNote(std::string_view sourceName, const Diagnostic::Note& note) {
  std::string text(sourceName);
  text += ':' + std::to_string(note.line) + ':' + std::to_string(note.column) + ": note: " + note.message;
  return text;
}

std::string quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool cut = text.size() > kQuotedLength;
  // A 250-byte label keeps its first 61 bytes, which makes 64 with the dots; escapes are added
  // later and can lengthen the result.
  if (cut) {
    text = text.substr(0, kQuotedLength - 3);
  }
  std::string quoted = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xF];
    }
  }
  if (cut) {
    quoted += "...";
  }
  quoted += '\'';
  return quoted;
}

std::vector<std::string> sourceExcerpt(std::string_view line, int column) {
  // A column below 1 counts as 1, since the offset would otherwise wrap to a huge unsigned number.
  std::size_t at = static_cast<std::size_t>(std::max(column, 1) - 1);
  std::string shown;
  std::string caret;
  if (line.size() > kExcerptWidth + kExcerptBefore / 2) {
    // With 300 ASCII bytes and column 200, at is 199, the window is bytes 139 to 258, and at
    // becomes 60 within it.
    std::size_t start = at > kExcerptBefore ? std::min(at - kExcerptBefore, line.size()) : 0;
    while (start > 0 && start < line.size() && isContinuationByte(line[start])) --start;
    std::size_t end = std::min(line.size(), start + kExcerptWidth);
    while (end < line.size() && isContinuationByte(line[end])) ++end;
    if (start > 0) {
      shown = "...";
      caret = "   ";
    }
    shown += line.substr(start, end - start);
    if (end < line.size()) shown += "...";
    line = line.substr(start, end - start);
    at -= std::min(at, start);
  } else {
    shown = line;
  }
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) c = '?';
  }
  // Walks line, as shown may begin with dots that caret already allows for. A two-byte UTF-8
  // character adds one space, not two.
  for (std::size_t i = 0; i < std::min(at, line.size()); ++i) {
    if (line[i] == '\t') {
      caret += '\t';
    } else if (!isContinuationByte(line[i])) {
      caret += ' ';
    }
  }
  // A column beyond the text still gets its caret, padded with spaces.
  if (at > line.size()) caret.append(at - line.size(), ' ');
  caret += '^';
  return {shown, caret};
}
