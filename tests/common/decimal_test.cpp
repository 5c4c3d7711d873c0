/*
 * Runs a table of texts through parseDecimal: leading white space is skipped, text without digits
 * gives 0, and large values wrap to 32 bits.
 */
#include "decimal.h"

#include <gtest/gtest.h>

namespace {

struct DecimalCase {
  const char* text;
  std::int32_t value;
};

constexpr DecimalCase kCases[] = {
    {"0", 0},
    {"42", 42},
    {"-1", -1},
    {"+7", 7},
    {"3x", 3},
    {"abc", 0},
    {"", 0},
    {" ", 0},
    {"-", 0},
    {"+-5", 0},
    {" \t\n\v\f\r12", 12},
    {"12 34", 12},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"2147483648", -2147483647 - 1},    // wraps modulo 2^32
    {"4294967295", -1},
    {"4294967296", 0},
    {"4294967301", 5},
    {"99999999999999999999", 1661992959},  // 10^20 - 1 modulo 2^32
};

TEST(DecimalTest, ReadsLikeTheCommandLine) {
  for (const DecimalCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDecimal(c.text), c.value);
  }
}

TEST(DecimalTest, StopsAtAnEmbeddedZeroByte) {
  // The literal is split because \034 would be one octal escape; length 5 keeps the bytes after
  // the zero in view.
  EXPECT_EQ(parseDecimal(std::string_view("12\0" "34", 5)), 12);
}

}  // namespace
