/*
 * Checks how the load addresses of two warriors are drawn from a Park-Miller generator. A
 * Placement holds the generator's state: next() advances it one step, skip() many, and place()
 * spends a draw on the slot that the round's parity leaves free, while the other slot gets address
 * 0. In cores of 200 words or more the drawn address is value % (size - 199) + 100. The retry
 * rules are tested on placeLoadAddresses directly, with scripted draws in place of the generator,
 * because a real draw is never negative.
 */
#include "placement.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core.h"
#include "engine_test_support.h"
#include "placement_rules.h"

namespace {

// (16807 s) mod (2^31 - 1), computed directly.
std::int32_t parkMiller(std::int32_t s) {
  // The product needs 64 bits: for s = 2147483646 it is about 3.6e13. For s = 2147483647, the
  // modulus itself, the result is 0.
  return static_cast<std::int32_t>((16807 * static_cast<std::int64_t>(s)) % 2147483647);
}

TEST(PlacementTest, ParkMillerSequenceFromOne) {
  Placement placement(1);
  const std::vector<std::int32_t> expected{16807,     282475249,  1622650073, 984943658,  1144108930,
                                           470211272, 101027544,  1457850878, 1458777923, 2007237709};
  for (std::int32_t value : expected) {
    EXPECT_EQ(placement.next(), value);
  }
  EXPECT_EQ(placement.state(), 2007237709);
  // The generator's classic check value: the 10000th value from seed 1.
  Placement again(1);
  std::int32_t value = 0;
  for (int i = 0; i < 10000; ++i) {
    value = again.next();
  }
  EXPECT_EQ(value, 1043618065);
}

TEST(PlacementTest, SchrageMatchesTheDirectProduct) {
  // Schrage's method splits s by 2147483647 / 16807 = 127773, remainder 2836, so the seeds around
  // 127773 are where the quotient turns from 0 to 1. At 127773 itself the remainder is 0 and the
  // difference is -2836, which must be brought back by adding the modulus: 2147480811.
  for (std::int32_t s : {2, 127772, 127773, 127774, 1000000, 2147483646, 2147483647}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Placement(s).next(), parkMiller(s));
  }
}

TEST(PlacementTest, SkippingEqualsDrawingOneByOne) {
  for (const std::uint64_t count : {0ull, 1ull, 2ull, 1000ull, 65537ull}) {
    Placement drawn(987654321);
    for (std::uint64_t i = 0; i < count; ++i) {
      drawn.next();
    }
    Placement skipped(987654321);
    skipped.skip(count);
    EXPECT_EQ(skipped.state(), drawn.state()) << count;
  }
  // The generator's period is 2^31 - 2: skipping it whole comes back.
  Placement whole(12345);
  // The modulus is prime, so 16807 to the power 2^31 - 2 is 1 modulo it and the state returns to
  // its start.
  whole.skip(2147483646ull);
  EXPECT_EQ(whole.state(), 12345);
}

// Zero is a fixed point of the multiplication, so in a core of 1000 the drawn address stays 0 %
// 801 + 100 = 100.
TEST(PlacementTest, SeedZeroStaysZero) {
  Placement placement(0);
  EXPECT_EQ(placement.next(), 0);
  EXPECT_EQ(placement.next(), 0);
  std::array<std::uint32_t, 2> slots{};
  for (std::int32_t round = 0; round < 4; ++round) {
    ASSERT_TRUE(placement.place(round, 1000, slots));
    EXPECT_EQ(slots[round % 2 == 0 ? 1 : 0], 100u);
  }
}

TEST(PlacementTest, PlacementsDrawIndependentSequences) {
  Placement first(1);
  Placement second(1);
  std::array<std::uint32_t, 2> slots{};
  ASSERT_TRUE(first.place(0, 8000, slots));
  ASSERT_TRUE(first.place(1, 8000, slots));
  ASSERT_TRUE(second.place(0, 8000, slots));
  // The second object has drawn once, so it gives 16807 % 7801 + 100 = 1305 although the first is
  // already a draw ahead.
  EXPECT_EQ(slots[1], 16807u % 7801 + 100);
  EXPECT_EQ(first.state(), 282475249);
}

TEST(PlacementTest, EvenRoundsFixSlotZeroOddRoundsSlotOne) {
  Placement placement(1);
  // Starting from 5 shows that place() writes the fixed 0 itself. The drawn addresses are 1305,
  // 1139 and 3168.
  std::array<std::uint32_t, 2> slots{5, 5};
  ASSERT_TRUE(placement.place(0, 8000, slots));
  EXPECT_EQ(slots[0], 0u);
  EXPECT_EQ(slots[1], 16807u % 7801 + 100);
  ASSERT_TRUE(placement.place(1, 8000, slots));
  EXPECT_EQ(slots[1], 0u);
  EXPECT_EQ(slots[0], 282475249u % 7801 + 100);
  ASSERT_TRUE(placement.place(2, 8000, slots));
  EXPECT_EQ(slots[0], 0u);
  EXPECT_EQ(slots[1], 1622650073u % 7801 + 100);
}

// 200 - 199 leaves a single residue, 0, whatever the generator gives.
TEST(PlacementTest, CoreOf200AlwaysDraws100) {
  Placement placement(1);
  std::array<std::uint32_t, 2> slots{};
  for (std::int32_t round = 0; round < 6; ++round) {
    ASSERT_TRUE(placement.place(round, 200, slots));
    EXPECT_EQ(slots[static_cast<std::size_t>(1 - round % 2)], 100u);
    EXPECT_EQ(slots[static_cast<std::size_t>(round % 2)], 0u);
  }
}

TEST(PlacementTest, DrawnAddressesKeepTheirDistance) {
  Placement placement(1);
  std::array<std::uint32_t, 2> slots{};
  for (std::int32_t round = 0; round < 2000; ++round) {
    // The state has to be read before place() advances it.
    const std::int32_t expected = parkMiller(placement.state());
    ASSERT_TRUE(placement.place(round, 1000, slots));
    const std::uint32_t drawn = slots[static_cast<std::size_t>(1 - round % 2)];
    ASSERT_EQ(drawn, static_cast<std::uint32_t>(expected) % 801 + 100);
    ASSERT_GE(drawn, 100u);
    ASSERT_LE(drawn, 900u);
  }
}

TEST(PlacementTest, CoreOf199CannotBePlaced) {
  Placement placement(1);
  std::array<std::uint32_t, 2> slots{};
  EXPECT_FALSE(placement.place(0, 199, slots));
  EXPECT_EQ(placement.state(), 1);  // nothing was drawn
}

TEST(PlacementTest, SmallCoresTakeTheDrawnValuePlus100) {
  Placement placement(1);
  std::array<std::uint32_t, 2> slots{};
  ASSERT_TRUE(placement.place(0, 150, slots));
  EXPECT_EQ(slots[1], 16907u);
  EXPECT_EQ(slots[0], 0u);

  // Loading reduces the address modulo the core size.
  const std::unique_ptr<Core> core = engine_test::makeCore(150);
  const Instruction word = engine_test::w(Opcode::JMP, engine_test::kDir, 0, engine_test::kDir, 0);
  core->load(std::span(&word, 1), slots[1], 0);
  // 16907 = 112 * 150 + 107, so the process starts at 107, where the word was loaded.
  EXPECT_EQ(core->queue(0).pop(), 16907u % 150);
  EXPECT_EQ(core->word(16907 % 150), word);
}

// Chosen draws for the retry rules: in a core below 199 words, a value just
// below 2^32 - 100 gives an address that reads as a small negative number,
// closer than 100 to the fixed address 0.
constexpr std::uint32_t kSmallCore = 100;
// Adding 100 gives -50, only 50 from address 0, so it conflicts; 7 gives 107 and passes.
constexpr std::int32_t kConflicting = -150;
constexpr std::int32_t kFine = 7;

// The count is kept behind a pointer, so a copy of the functor still counts in the test's
// variable.
struct ScriptedDraws {
  std::int32_t conflicts;
  std::int32_t* drawn;
  std::int32_t operator()() const { return (*drawn)++ < conflicts ? kConflicting : kFine; }
};

TEST(PlacementTest, Conflicts310AreRetried) {
  std::array<std::uint32_t, 2> addresses{5, 5};
  std::int32_t drawn = 0;
  EXPECT_TRUE(placeLoadAddresses(0, kSmallCore, addresses, ScriptedDraws{310, &drawn}));
  EXPECT_EQ(drawn, 311);
  EXPECT_EQ(addresses[0], 0u);
  EXPECT_EQ(addresses[1], static_cast<std::uint32_t>(kFine) + 100);

  // Fresh counters for every call.
  drawn = 0;
  EXPECT_TRUE(placeLoadAddresses(2, kSmallCore, addresses, ScriptedDraws{310, &drawn}));
  EXPECT_EQ(drawn, 311);
}

TEST(PlacementTest, The311thConflictFails) {
  std::array<std::uint32_t, 2> addresses{5, 5};
  std::int32_t drawn = 0;
  // The script holds 1000 conflicts, so it is the retry limit that stops the draws at 311.
  EXPECT_FALSE(placeLoadAddresses(0, kSmallCore, addresses, ScriptedDraws{1000, &drawn}));
  EXPECT_EQ(drawn, 311);
}

TEST(PlacementTest, TheFirstSlotIsNeverCompared) {
  // In odd rounds slot 0 is drawn and slot 1 fixed: nothing comes before slot
  // 0, so the draw cannot conflict.
  std::array<std::uint32_t, 2> addresses{5, 5};
  std::int32_t drawn = 0;
  EXPECT_TRUE(placeLoadAddresses(1, kSmallCore, addresses, ScriptedDraws{1000, &drawn}));
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(addresses[1], 0u);
  EXPECT_EQ(addresses[0], static_cast<std::uint32_t>(kConflicting) + 100);
}

}  // namespace
