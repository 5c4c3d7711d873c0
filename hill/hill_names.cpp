/*
 * Turns submitted text into names that can be compared byte for byte, and finds where a text stops
 * being UTF-8. normalName works in a fixed order: the UTF-8 check, the character check on the text
 * as given, normalisation to NFC, then the trim of white space. It fills either the name or the
 * fault. A tab or line feed at either end is therefore refused as a control character, not trimmed
 * away.
 */
#include "hill_names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>

namespace {

std::string codePointText(UChar32 c) {
  // At least four digits: a tab gives U+0009, and the longest text, U+10FFFF, fits with room left.
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

bool refused(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::size_t> firstLineNotUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::size_t line = 1;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // The macro moves i forward itself, which is why the loop has no step, and gives a negative c
    // for an ill-formed sequence.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      return line;
    }
    if (c == '\n') {
      ++line;
    }
  }
  return std::nullopt;
}

NormalName normalName(std::string_view text) {
  NormalName result;
  if (firstLineNotUtf8(text)) {
    result.fault = "is not valid UTF-8";
    return result;
  }
  const icu::UnicodeString given = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // Steps by code point, so a character above U+FFFF, held as two units, is judged once and whole.
  for (std::int32_t i = 0; i < given.length(); i = given.moveIndex32(i, 1)) {
    const UChar32 c = given.char32At(i);
    if (refused(c)) {
      result.fault = "holds " + codePointText(c) + ", a control, format or unassigned character";
      return result;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) {
    result.fault = "cannot be normalised: " + std::string(u_errorName(status));
    return result;
  }
  icu::UnicodeString normal = nfc->normalize(given, status);
  if (U_FAILURE(status)) {
    result.fault = "cannot be normalised: " + std::string(u_errorName(status));
    return result;
  }
  std::int32_t begin = 0;
  std::int32_t end = normal.length();
  while (begin < end && u_isUWhiteSpace(normal.char32At(begin))) {
    begin = normal.moveIndex32(begin, 1);
  }
  // end is exclusive, so the character to test is the one that begins a code point before it.
  while (end > begin && u_isUWhiteSpace(normal.char32At(normal.moveIndex32(end, -1)))) {
    end = normal.moveIndex32(end, -1);
  }
  std::string name;
  normal.tempSubStringBetween(begin, end).toUTF8String(name);
  if (name.empty()) {
    result.fault = "is empty";
    return result;
  }
  result.name = std::move(name);
  return result;
}
