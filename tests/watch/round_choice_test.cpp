#include "round_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "emulator/engine_test_support.h"
#include "pair_seed.h"
#include "warrior.h"

namespace {

using namespace engine_test;

// Round K of a pair's match is placed as the tournament places round K of
// the same pair under the same seed, whatever the two programs are.
TEST(RoundChoiceTest, SeedAndRoundGiveTheTournamentsRound) {
  WatchedWarrior first{"imp", {w(Opcode::MOV, kDir, 0, kDir, 1)}, 0};
  WatchedWarrior second{"sitter", {w(Opcode::DAT, kImm, 0, kImm, 0), w(Opcode::JMP, kDir, 0, kDir, 0)}, 1};
  for (const std::uint64_t seed : {1ull, 12345ull, 18446744073709551615ull}) {
    const std::int32_t s =
        pairSeed(seed, contentHash(first.words, first.start), contentHash(second.words, second.start));
    for (std::int32_t round = 0; round < 6; ++round) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
      const auto chosen = tournamentRound(seed, first, second, 8000, round);
      const auto expected = roundSetup(s, 8000, round);
      ASSERT_TRUE(chosen && expected);
      EXPECT_EQ(chosen->loadFirst, expected->load[0]);
      EXPECT_EQ(chosen->loadSecond, expected->load[1]);
      EXPECT_EQ(chosen->first, static_cast<std::uint32_t>(expected->first));
    }
  }
}

}  // namespace
