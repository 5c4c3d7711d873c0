#include "diagnostic.h"

namespace {

// Longer text is cut short in messages; a label of 250 characters is of no
// more help in full than its start.
constexpr std::size_t kQuotedLength = 64;

}  // namespace

std::string formatDiagnostic(std::string_view sourceName, const Diagnostic& diagnostic) {
  std::string text(sourceName);
  text += ':' + std::to_string(diagnostic.line) + ':' + std::to_string(diagnostic.column) + ": ";
  text += diagnostic.severity == Diagnostic::Severity::Error ? "error: " : "warning: ";
  text += diagnostic.message;
  return text;
}

std::string quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool cut = text.size() > kQuotedLength;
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
