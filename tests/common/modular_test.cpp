/*
 * Checks the reductions modulo the core size, in signed, unsigned and limited-range forms. Fixed
 * cases cover negative and extreme signed values, and a sweep around multiples of several sizes
 * compares the forms with the plain % operator.
 */
#include "modular.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "rules.h"

namespace {

// Signed values, as the assembler's expressions give them: a negative value
// counts back from the end of the core.
struct SignedCase {
  std::int64_t value;
  std::uint32_t size;
  std::uint32_t residue;
};

// The smallest value has no positive counterpart in 64 bits, so a reduction that negated its
// argument first would overflow on it.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

constexpr SignedCase kSignedCases[] = {
    {0, 8000, 0},
    {7999, 8000, 7999},
    {8000, 8000, 0},
    {-1, 8000, 7999},
    {-8000, 8000, 0},
    {-8001, 8000, 7999},
    {-16001, 8000, 7999},
    {123456789, 8000, 123456789 % 8000},
    {-5, 1, 0},
    {5, 1, 0},
    {-1, rules::kLargestCoreSize, rules::kLargestCoreSize - 1},
    // 2^63 - 1 = 8000 * 1152921504606846 + 7807, and -2^63 one less.
    {kMax, 8000, 7807},
    {kMin, 8000, 8000 - 7808},
    {kMin, 1, 0},
    {kMin, 2, 0},
    {kMax, 2, 1},
};

// C++ gives a remainder the sign of the dividend: -8001 % 8000 is -1, and the size must be added
// once to reach 7999. A remainder of 0, as for -8000, must stay 0 and not become 8000.
TEST(ModularTest, ResidueOfASignedValueIsFromZeroToSizeLessOne) {
  for (const SignedCase& c : kSignedCases) {
    SCOPED_TRACE(testing::Message() << c.value << " mod " << c.size);
    EXPECT_EQ(residue(c.value, c.size), c.residue);
  }
}

// Every width and every form agrees where their ranges meet.
TEST(ModularTest, FormsAgreeWithTheDivision) {
  for (const std::uint32_t size : {1u, 2u, 7u, 8000u, rules::kLargestCoreSize}) {
    for (const std::uint64_t x :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{size} - 1, std::uint64_t{size}, std::uint64_t{size} + 1,
          2 * std::uint64_t{size} - 1, 3 * std::uint64_t{size} + 5, std::uint64_t{0xFFFFFFFF}}) {
      SCOPED_TRACE(testing::Message() << x << " mod " << size);
      const auto expected = static_cast<std::uint32_t>(x % size);
      EXPECT_EQ(residue(x, size), expected);
      EXPECT_EQ(residue(static_cast<std::int64_t>(x), size), expected);
      // The casts below would drop high bits, so the 32-bit forms are compared only where the
      // value fits.
      if (x <= 0xFFFFFFFF) {
        EXPECT_EQ(residue(static_cast<std::uint32_t>(x), size), expected);
        EXPECT_EQ(reduce<ValueRange::Any>(static_cast<std::uint32_t>(x), size), expected);
      }
      // This form is checked only below twice the size, which covers the sum of two residues. For
      // size 8000, 15999 is tried and 24005 is not.
      if (x < 2 * std::uint64_t{size}) {
        EXPECT_EQ(reduce<ValueRange::Residues>(static_cast<std::uint32_t>(x), size), expected);
      }
    }
  }
  // Above 2^32 the 64-bit form keeps the high bits.
  EXPECT_EQ(residue(std::uint64_t{1} << 32, 8000), (std::uint64_t{1} << 32) % 8000);
}

}  // namespace
