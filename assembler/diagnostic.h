#pragma once

#include <string>
#include <string_view>

// One message about the source, at a line and column that count from 1.
// Columns count bytes; a tab is one column.
struct Diagnostic {
  enum class Severity { Error, Warning };

  Severity severity = Severity::Error;
  int line = 0;
  int column = 0;
  std::string message;
};

// "SOURCE:LINE:COLUMN: error: MESSAGE", or "warning" for a warning.
std::string formatDiagnostic(std::string_view sourceName, const Diagnostic& diagnostic);

// Source text quoted for a message: in single quotes, bytes that are not
// printable ASCII written as \xNN, and very long text cut short with "...".
std::string quote(std::string_view text);
