/*
 * Finds and replaces EQU texts in a source by working on offsets into the original text. The text
 * is split into lines, reading starts at the ";redcode" line if there is one, and equText tests
 * the lines from there on. withValues copies the spans between replacements unchanged, so line
 * ends and comments survive. Names with no matching EQU line are returned as definitions instead.
 */
#include "source_values.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view kBlanks = " \t\v\f";

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isWordChar(char c) { return isLetter(c) || (c >= '0' && c <= '9'); }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Setting bit 0x20 turns an ASCII capital into its small letter, so 'E' and 'e' compare
           // equal.
           return (x | 0x20) == (y | 0x20);
         });
}

// One line of the source without its line end.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;  // before "\n", "\r\n" or "\r"
};

// The result always has at least one line, even for empty text, which lets afterRedcodeLine index
// it unchecked. "a\r\nb" gives the offsets 0-1 and 3-4, and a final line end is followed by one
// more, empty line.
std::vector<Line> lines(std::string_view text) {
  std::vector<Line> result;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
    result.push_back({begin, end});
    if (end == text.size()) {
      break;
    }
    begin = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return result;
}

// The index of the first line that is read: the ";redcode" line, else 0.
std::size_t programStart(std::string_view text, const std::vector<Line>& all) {
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string_view line = text.substr(all[i].begin, all[i].end - all[i].begin);
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first != std::string_view::npos && line.size() - first >= 8 &&
        equalIgnoringCase(line.substr(first, 8), ";redcode")) {
      return i;
    }
  }
  return 0;
}

// The word at `position` (after blanks), and the position after it.
std::string_view wordAt(std::string_view line, std::size_t& position) {
  // Clamping to the line's size keeps the substr below valid when only blanks remain; the word is
  // then empty.
  position = std::min(line.find_first_not_of(kBlanks, position), line.size());
  const std::size_t start = position;
  while (position < line.size() && isWordChar(line[position])) {
    ++position;
  }
  return line.substr(start, position - start);
}

// Where the text of "NAME EQU text" starts in `line`, if the line is one.
std::optional<std::size_t> equText(std::string_view line, std::string_view name) {
  std::size_t position = 0;
  // The name must match in case, while EQU may be written in either. For "N EQU 5" the result is
  // 5, the offset just after EQU and before the blank.
  if (wordAt(line, position) != name) {
    return std::nullopt;
  }
  if (position < line.size() && line[position] == ':') {
    ++position;
  }
  if (!equalIgnoringCase(wordAt(line, position), "equ")) {
    return std::nullopt;
  }
  return position;
}

// The lines of the program, each with its text.
template <typename Visit>
void forProgramLines(std::string_view text, Visit visit) {
  const std::vector<Line> all = lines(text);
  for (std::size_t i = programStart(text, all); i < all.size(); ++i) {
    visit(all[i], text.substr(all[i].begin, all[i].end - all[i].begin));
  }
}

}  // namespace

bool definesByEqu(std::string_view text, std::string_view name) {
  bool found = false;
  forProgramLines(text, [&](const Line&, std::string_view line) { found = found || equText(line, name).has_value(); });
  return found;
}

bool usesName(std::string_view text, std::string_view name) {
  bool found = false;
  forProgramLines(text, [&](const Line&, std::string_view line) {
    line = line.substr(0, line.find(';'));
    for (std::size_t i = 0; i < line.size() && !found;) {
      // A digit cannot start a name, so it is skipped on its own: in "2abc" the word abc is still
      // found.
      if (!isLetter(line[i])) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < line.size() && isWordChar(line[i])) {
        ++i;
      }
      found = line.substr(start, i - start) == name;
    }
  });
  return found;
}

ValuedSource withValues(std::string_view text, const std::vector<Definition>& values) {
  // The last value of each name.
  std::vector<Definition> last;
  for (const Definition& value : values) {
    // Removing the earlier entry first keeps names unique, so at most one entry can match a line
    // below. A=1, B=2, A=3 leaves B=2, A=3.
    std::erase_if(last, [&](const Definition& kept) { return kept.name == value.name; });
    last.push_back(value);
  }
  ValuedSource result;
  std::vector<bool> set(last.size(), false);
  // The offset in text up to which the result is complete. Lines are visited in order, so it only
  // grows.
  std::size_t copied = 0;
  forProgramLines(text, [&](const Line& at, std::string_view line) {
    for (std::size_t i = 0; i < last.size(); ++i) {
      const std::optional<std::size_t> start = equText(line, last[i].name);
      if (!start) {
        continue;
      }
      // The text up to the comment is replaced; a negative value is
      // parenthesised, so that "a-NAME" stays a subtraction.
      const std::size_t end = std::min(line.find(';', *start), line.size());
      std::string value = std::to_string(last[i].value);
      if (last[i].value < 0) {
        value.insert(value.begin(), '(');
        value.push_back(')');
      }
      // With N=-3, "N EQU 5 ;x" is copied up to offset 5, then " (-3)" and a blank are added, and
      // copying resumes at the ';' at offset 8: "N EQU (-3) ;x".
      result.text.append(text.substr(copied, at.begin + *start - copied));
      result.text.append(" ").append(value).append(end < line.size() ? " " : "");
      copied = at.begin + end;
      set[i] = true;
    }
  });
  // The tail after the last replacement, or the whole text when nothing was replaced.
  result.text.append(text.substr(copied));
  for (std::size_t i = 0; i < last.size(); ++i) {
    if (!set[i]) {
      result.definitions.push_back(last[i]);
    }
  }
  return result;
}

std::size_t afterRedcodeLine(std::string_view text) {
  const std::vector<Line> all = lines(text);
  const std::size_t start = programStart(text, all);
  const std::string_view line = text.substr(all[start].begin, all[start].end - all[start].begin);
  const std::size_t first = line.find_first_not_of(kBlanks);
  // programStart returns 0 both for a ";redcode" first line and for none at all, so the line is
  // tested again to tell them apart.
  if (first == std::string_view::npos || !equalIgnoringCase(line.substr(first, 8), ";redcode")) {
    return 0;
  }
  const std::size_t end = all[start].end;
  // A ";redcode" line that ends the text has no line end to skip, so the result is then the text's
  // size.
  return end + (text.compare(end, 2, "\r\n") == 0 ? 2 : end < text.size() ? 1 : 0);
}

std::optional<Definition> parseValue(std::string_view text) {
  const std::size_t equals = text.find('=');
  // The test for an '=' at offset 0 comes before text[0] is read, so empty names such as "=5" are
  // refused first.
  if (equals == std::string_view::npos || equals == 0 || !isLetter(text[0]) ||
      !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(equals), isWordChar)) {
    return std::nullopt;
  }
  std::string_view value = text.substr(equals + 1);
  const bool negative = !value.empty() && value[0] == '-';
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
    value.remove_prefix(1);
  }
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // Eighteen digits stay well below the 64-bit limit of about 9.2e18, so the negation below cannot
  // overflow. Comparing end with the end of the value refuses trailing text such as "12x".
  if (value.empty() || value.size() > 18 || error != std::errc() || end != value.data() + value.size()) {
    return std::nullopt;
  }
  return Definition{std::string(text.substr(0, equals)), negative ? -number : number};
}
