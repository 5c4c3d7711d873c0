#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One message about the source, at a line and column that count from 1.
// Columns count bytes; a tab is one column.
struct Diagnostic {
  enum class Severity { Error, Warning };

  // A second place that the message is about, such as the line that uses
  // an EQU text whose fault the message shows.
  struct Note {
    int line = 0;
    int column = 0;
    std::string message;
  };

  Severity severity = Severity::Error;
  int line = 0;
  int column = 0;
  std::string message;
  std::optional<Note> note = std::nullopt;
};

// "SOURCE:LINE:COLUMN: error: MESSAGE", or "warning" for a warning.
std::string formatDiagnostic(std::string_view sourceName, const Diagnostic& diagnostic);
// "SOURCE:LINE:COLUMN: note: MESSAGE".
std::string formatNote(std::string_view sourceName, const Diagnostic::Note& note);

// Source text quoted for a message: in single quotes, bytes that are not
// printable ASCII written as \xNN, and very long text cut short with "...".
std::string quote(std::string_view text);

// The source line that a message is about and a caret under its column, as
// a C compiler shows them below the message:
//
//           JMP strat
//               ^
//
// Bytes that a terminal would not show as they are (control characters but
// for tabs) appear as '?'; tabs stay, so that the caret lines up. A long line
// is shown around the column, with "..." where it is cut.
std::vector<std::string> sourceExcerpt(std::string_view line, int column);
