#include "placement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core.h"
#include "emulator_state.h"
#include "engine_test_support.h"
#include "placement_rules.h"

namespace {

class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override { resetEmulatorState(); }
  void TearDown() override { resetEmulatorState(); }

  static void seed(std::int32_t value) {
    randomState = value;
    randomSeeded = true;
  }
};

// (16807 s) mod (2^31 - 1), computed directly.
std::int32_t parkMiller(std::int32_t s) {
  return static_cast<std::int32_t>((16807 * static_cast<std::int64_t>(s)) % 2147483647);
}

TEST_F(PlacementTest, ParkMillerSequenceFromOne) {
  seed(1);
  const std::vector<std::int32_t> expected{16807,     282475249,  1622650073, 984943658,  1144108930,
                                           470211272, 101027544,  1457850878, 1458777923, 2007237709};
  for (std::int32_t value : expected) {
    EXPECT_EQ(nextRandom(), value);
  }
  EXPECT_EQ(randomState, 2007237709);
  // The generator's classic check value: the 10000th value from seed 1.
  seed(1);
  std::int32_t value = 0;
  for (int i = 0; i < 10000; ++i) {
    value = nextRandom();
  }
  EXPECT_EQ(value, 1043618065);
}

TEST_F(PlacementTest, SchrageMatchesTheDirectProduct) {
  for (std::int32_t s : {2, 127772, 127773, 127774, 1000000, 2147483646, 2147483647}) {
    SCOPED_TRACE(s);
    seed(s);
    EXPECT_EQ(nextRandom(), parkMiller(s));
  }
}

TEST_F(PlacementTest, SeedZeroStaysZero) {
  seed(0);
  EXPECT_EQ(nextRandom(), 0);
  EXPECT_EQ(nextRandom(), 0);
  placementCoreSize = 1000;
  for (std::int32_t round = 0; round < 4; ++round) {
    ASSERT_TRUE(placePrograms(round));
    EXPECT_EQ(loadAddress[round % 2 == 0 ? 1 : 0], 100u);
  }
}

TEST_F(PlacementTest, TheLibraryGeneratorIsConsultedOnce) {
  std::srand(12345);
  const int first = std::rand();
  const int second = std::rand();
  std::srand(12345);
  EXPECT_EQ(nextRandom(), parkMiller(first));
  EXPECT_EQ(nextRandom(), parkMiller(parkMiller(first)));
  EXPECT_EQ(std::rand(), second);
}

TEST_F(PlacementTest, EvenRoundsFixSlotZeroOddRoundsSlotOne) {
  placementCoreSize = 8000;
  seed(1);
  ASSERT_TRUE(placePrograms(0));
  EXPECT_EQ(loadAddress[0], 0u);
  EXPECT_EQ(loadAddress[1], 16807u % 7801 + 100);
  ASSERT_TRUE(placePrograms(1));
  EXPECT_EQ(loadAddress[1], 0u);
  EXPECT_EQ(loadAddress[0], 282475249u % 7801 + 100);
  ASSERT_TRUE(placePrograms(2));
  EXPECT_EQ(loadAddress[0], 0u);
  EXPECT_EQ(loadAddress[1], 1622650073u % 7801 + 100);
}

TEST_F(PlacementTest, CoreOf200AlwaysDraws100) {
  placementCoreSize = 200;
  seed(1);
  for (std::int32_t round = 0; round < 6; ++round) {
    ASSERT_TRUE(placePrograms(round));
    EXPECT_EQ(loadAddress[static_cast<std::size_t>(1 - round % 2)], 100u);
    EXPECT_EQ(loadAddress[static_cast<std::size_t>(round % 2)], 0u);
  }
}

TEST_F(PlacementTest, DrawnAddressesKeepTheirDistance) {
  placementCoreSize = 1000;
  seed(1);
  for (std::int32_t round = 0; round < 2000; ++round) {
    const std::int32_t expected = parkMiller(randomState);
    ASSERT_TRUE(placePrograms(round));
    const std::uint32_t drawn = loadAddress[static_cast<std::size_t>(1 - round % 2)];
    ASSERT_EQ(drawn, static_cast<std::uint32_t>(expected) % 801 + 100);
    ASSERT_GE(drawn, 100u);
    ASSERT_LE(drawn, 900u);
  }
}

TEST_F(PlacementTest, CoreOf199CannotBePlaced) {
  placementCoreSize = 199;
  seed(1);
  EXPECT_FALSE(placePrograms(0));
  EXPECT_EQ(randomState, 1);  // nothing was drawn
}

TEST_F(PlacementTest, SmallCoresTakeTheDrawnValuePlus100) {
  placementCoreSize = 150;
  seed(1);
  ASSERT_TRUE(placePrograms(0));
  EXPECT_EQ(loadAddress[1], 16907u);
  EXPECT_EQ(loadAddress[0], 0u);

  // Loading reduces the address modulo the core size.
  Core core;
  core.setSize(150);
  ProgramImage first;  // number 0, at loadAddress[0]
  ProgramImage second;  // number 1, at loadAddress[1]
  second.count = 1;
  second.words[0] = engine_test::w(Opcode::JMP, engine_test::kDir, 0, engine_test::kDir, 0);
  core.loadProgram(second, 0);
  EXPECT_EQ(core.queues[0].pop(), 16907u % 150);
  EXPECT_EQ(core.word(16907 % 150), second.words[0]);
}

// Chosen draws for the retry rules: in a core below 199 words, a value just
// below 2^32 - 100 gives an address that reads as a small negative number,
// closer than 100 to the fixed address 0.
constexpr std::uint32_t kSmallCore = 100;
constexpr std::int32_t kConflicting = -150;
constexpr std::int32_t kFine = 7;

struct ScriptedDraws {
  std::int32_t conflicts;
  std::int32_t* drawn;
  std::int32_t operator()() const { return (*drawn)++ < conflicts ? kConflicting : kFine; }
};

TEST_F(PlacementTest, Conflicts310AreRetried) {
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

TEST_F(PlacementTest, The311thConflictFails) {
  std::array<std::uint32_t, 2> addresses{5, 5};
  std::int32_t drawn = 0;
  EXPECT_FALSE(placeLoadAddresses(0, kSmallCore, addresses, ScriptedDraws{1000, &drawn}));
  EXPECT_EQ(drawn, 311);
}

TEST_F(PlacementTest, TheFirstSlotIsNeverCompared) {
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
