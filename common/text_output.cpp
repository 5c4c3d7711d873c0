/*
 * Right-aligns text and decimal numbers by adding spaces in front; the number form writes its
 * digits and hands them to the text form.
 */
#include "text_output.h"

#include <charconv>

void appendPadded(std::string& out, std::string_view text, std::int32_t width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    out.append(static_cast<std::size_t>(width) - text.size(), ' ');
  }
  out.append(text);
}

void appendPadded(std::string& out, std::int64_t value, std::int32_t width) {
  // The longest value, -9223372036854775808, takes 20 characters.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  appendPadded(out, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)), width);
}
