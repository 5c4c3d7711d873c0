#include "zunak_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

// (16807 s) mod (2^31 - 1), computed directly.
std::uint32_t parkMiller(std::int64_t s) { return static_cast<std::uint32_t>((16807 * s) % 2147483647); }

// One test, since the values live for the whole process: the images are
// numbered in their order of creation, the C library generator is consulted
// once, at the first placement, and every later placement continues from
// randomState.
TEST(ZunakStateTest, ImagesAndPlacementsFollowTheProcessWideValues) {
  const ZunakImages images;
  EXPECT_EQ(images.second.number, 0);
  EXPECT_EQ(images.first.number, 1);

  std::srand(12345);
  const int seed = std::rand();
  const int following = std::rand();
  std::srand(12345);

  placementCoreSize = 8000;
  ASSERT_TRUE(placePrograms(0));
  const std::uint32_t drawn = parkMiller(seed);
  EXPECT_EQ(loadAddress[0], 0u);
  EXPECT_EQ(loadAddress[1], drawn % 7801 + 100);
  EXPECT_EQ(loadAddressOf(images.first), loadAddress[1]);
  EXPECT_EQ(loadAddressOf(images.second), 0u);

  ASSERT_TRUE(placePrograms(1));
  EXPECT_EQ(randomState, static_cast<std::int32_t>(parkMiller(drawn)));
  EXPECT_EQ(loadAddressOf(images.second), parkMiller(drawn) % 7801 + 100);
  EXPECT_EQ(loadAddressOf(images.first), 0u);
  EXPECT_EQ(std::rand(), following);

  placementCoreSize = 199;
  EXPECT_FALSE(placePrograms(2));
}

}  // namespace
