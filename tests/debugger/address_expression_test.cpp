// The debugger's addresses: numbers, names and sums of them.

#include <gtest/gtest.h>

#include <string>

#include "address_expression.h"

namespace {

// The lookup handed to evaluateAddress. An empty result makes it report an unknown label, and
// "2.bomb" arrives here as one name, dot included.
std::optional<std::int64_t> names(std::string_view name) {
  if (name == "pc") return 4000;
  if (name == "bomb") return 12;
  if (name == "2.bomb") return 40;
  return std::nullopt;
}

// Multiplication binds tighter than addition: -12 + 2 * 4 is -4. Division and remainder go from
// left to right: 4000 / 3 is 1333, and 1333 % 7 is 3.
TEST(AddressExpressionTest, ValuesAndFaults) {
  struct Case {
    const char* text;
    std::int64_t value;  // when error is empty
    std::string error;
  };
  const Case cases[] = {
      {"17", 17, ""},
      {"bomb", 12, ""},
      {"pc-1", 3999, ""},
      {"-bomb + 2 * (3 + 1)", -4, ""},
      {"pc / 3 % 7", 3, ""},
      {" ( bomb ) ", 12, ""},
      {"2.bomb-bomb", 28, ""},
      {"3.bomb", 0, "unknown label '3.bomb'"},
      {"2.", 0, "unexpected '.' in '2.'"},
      {"", 0, "an address is missing"},
      {"bom", 0, "unknown label 'bom'"},
      {"bomb/0", 0, "division by zero in 'bomb/0'"},
      {"(1+2", 0, "a ')' is missing in '(1+2'"},
      {"1 2", 0, "unexpected '2' in '1 2'"},
      {"3 $", 0, "unexpected '$' in '3 $'"},
      {"99999999999999999999", 0, "'99999999999999999999' is too large a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<std::int64_t> result = evaluateAddress(c.text, names);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.failure().lines[0];
      EXPECT_EQ(result.value(), c.value);
    } else {
      // A fault gives no value at all, so the 0 in those rows is not compared.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.failure().lines[0], c.error);
    }
  }
}

}  // namespace
