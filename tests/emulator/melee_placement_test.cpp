#include "melee_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Hands out chosen values, then zeros, and counts how many were taken.
class ChosenDraws {
 public:
  explicit ChosenDraws(std::vector<std::int32_t> values) : values_(std::move(values)) {}
  std::int32_t operator()() {
    const std::int32_t value = taken_ < values_.size() ? values_[taken_] : 0;
    ++taken_;
    return value;
  }
  std::size_t taken() const { return taken_; }

 private:
  std::vector<std::int32_t> values_;
  std::size_t taken_ = 0;
};

std::vector<std::int32_t> zeros(std::size_t count) { return std::vector<std::int32_t>(count, 0); }

std::vector<std::int32_t> joined(std::vector<std::int32_t> first, const std::vector<std::int32_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Draws that make every try of the first method in a core of 8000 words,
// 100 apart, put warrior 2 on warrior 1: it draws warrior 1 once, meets 21
// conflicts before each of its 4 restarts (each of which draws warrior 1
// again) and gives up at the first conflict after the last.
constexpr std::size_t kDrawsUntilTheFirstMethodFails = 1 + 21 + 3 * (1 + 21) + 1 + 1;

struct PlacementCase {
  const char* name;
  std::uint32_t warriors;
  std::vector<std::int32_t> draws;
  std::vector<std::uint32_t> places;
  std::size_t taken;
};

TEST(MeleePlacementTest, ChosenDrawsGiveTheHillsPlaces) {
  const std::vector<PlacementCase> cases{
      {"each drawn place kept", 3, {0, 500}, {0, 100, 600}, 2},
      {"a place near another is drawn again", 3, {0, 50, 1000}, {0, 100, 1100}, 3},
      {"the 21st conflict goes back to the warrior it met",
       3,
       joined(joined({0}, zeros(21)), {1000, 0}),
       {0, 1100, 100},
       24},
      {"tries are not given back when a place is kept",
       4,
       joined(joined({0}, zeros(20)), {2000, 0, 3000, 0, 4000}),
       // Warrior 2 spent the tries: warrior 3's first conflict restarts at warrior 1.
       {0, 3100, 100, 4100},
       26},
      {"the second method sorts, spreads and shuffles",
       3,
       joined(zeros(kDrawsUntilTheFirstMethodFails), {500, 200, 1, 7}),
       {0, 700, 300},
       kDrawsUntilTheFirstMethodFails + 4},
      {"the second method with equal offsets", 4, joined(zeros(kDrawsUntilTheFirstMethodFails), {9, 9, 9, 0, 0, 0}),
       {0, 109, 209, 309}, kDrawsUntilTheFirstMethodFails + 6},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChosenDraws draws(c.draws);
    EXPECT_EQ(placeMeleeWith(std::ref(draws), c.warriors, 8000, 100), c.places);
    EXPECT_EQ(draws.taken(), c.taken);
  }
}

std::uint32_t ringDistance(std::uint32_t a, std::uint32_t b, std::uint32_t coreSize) {
  const std::uint32_t d = a > b ? a - b : b - a;
  return d < coreSize - d ? d : coreSize - d;
}

TEST(MeleePlacementTest, EveryPlaceKeepsItsDistanceAroundTheCore) {
  struct Crowding {
    std::uint32_t warriors, coreSize, minDistance;
  };
  // The last two leave so little room that the first method mostly fails.
  for (const Crowding c : {Crowding{10, 8000, 100}, Crowding{36, 55440, 200}, Crowding{36, 3700, 100},
                           Crowding{5, 500, 100}}) {
    SCOPED_TRACE(c.warriors);
    Placement random(1);
    for (int round = 0; round < 300; ++round) {
      const std::vector<std::uint32_t> places = placeMelee(random, c.warriors, c.coreSize, c.minDistance);
      ASSERT_EQ(places.size(), c.warriors);
      EXPECT_EQ(places[0], 0u);
      for (std::size_t i = 0; i < places.size(); ++i) {
        ASSERT_LT(places[i], c.coreSize);
        for (std::size_t j = 0; j < i; ++j) {
          ASSERT_GE(ringDistance(places[i], places[j], c.coreSize), c.minDistance) << "round " << round;
        }
      }
    }
  }
}

TEST(MeleePlacementTest, ARoundsPlacesFollowFromItsRandomValueAlone) {
  Placement first(12345);
  const std::vector<std::uint32_t> once = placeMelee(first, 7, 8000, 100);
  const std::int32_t after = first.state();
  Placement again(12345);
  EXPECT_EQ(placeMelee(again, 7, 8000, 100), once);
  EXPECT_EQ(again.state(), after);
  // The value a round starts from places nobody: the first draw is the one after it.
  Placement from(12345);
  const std::int32_t firstDraw = Placement(12345).next();
  EXPECT_EQ(placeMelee(from, 3, 8000, 100)[1], 100u + static_cast<std::uint32_t>(firstDraw) % 7801u);
}

TEST(MeleePlacementTest, Faults) {
  EXPECT_FALSE(meleeFault(1, 8000, 100));
  EXPECT_FALSE(meleeFault(2, 8000, 100));
  EXPECT_FALSE(meleeFault(36, 3600, 100));
  EXPECT_TRUE(meleeFault(0, 8000, 100));
  EXPECT_EQ(meleeFault(37, 8000, 100), "37 warriors: a battle takes 1 to 36");
  EXPECT_EQ(meleeFault(36, 3599, 100), "36 warriors kept 100 words apart do not fit a core of 3599 words");
}

}  // namespace
