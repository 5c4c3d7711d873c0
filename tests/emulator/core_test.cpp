/*
 * Checks how a core is created, loaded, written and cleared. Loading is tested for where the words
 * land, where the program starts and what it leaves of earlier programs and queue entries. Large
 * cores get tests of their own because they track their writes: a write that goes unrecorded would
 * survive clear, so these tests write in many ways, clear, and then read the whole core. The last
 * test takes memory away in a child process to see creation fail without a crash.
 */
#include "core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine_test_support.h"

namespace {

using namespace engine_test;

// `count` distinct words: JMP $i, $i.
std::vector<Instruction> program(std::uint32_t count) {
  std::vector<Instruction> words;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The index is in both fields so that a word at the wrong address, or one that should have
    // been overwritten, cannot pass for the right one.
    words.push_back(w(Opcode::JMP, kDir, i, kDir, i));
  }
  return words;
}

// The ASSERT leaves only this helper, at the first wrong word. That avoids one failure per address
// in a huge core, but the calling test carries on.
void expectCleared(const Core& core) {
  for (std::uint32_t a = 0; a < core.coreSize(); ++a) {
    ASSERT_EQ(core.word(a), kEmptyInstruction) << a;
  }
}

TEST(CoreTest, CreatesClearedCoresOfEverySize) {
  for (const std::uint32_t size : {1u, 200u, 8000u}) {
    SCOPED_TRACE(size);
    const std::unique_ptr<Core> core = Core::create(size);
    ASSERT_TRUE(core);
    EXPECT_EQ(core->coreSize(), size);
    EXPECT_EQ(core->queue(0).modulus(), size);
    EXPECT_EQ(core->queue(1).modulus(), size);
    EXPECT_TRUE(core->queue(0).empty());
    expectCleared(*core);
  }
  // The largest size is still accepted; zero and one above the largest give a null pointer.
  EXPECT_TRUE(Core::create(rules::kLargestCoreSize));
  EXPECT_FALSE(Core::create(0));
  EXPECT_FALSE(Core::create(rules::kLargestCoreSize + 1));
}

TEST(CoreTest, ClearRestoresTheEmptyInstruction) {
  const std::unique_ptr<Core> core = makeCore(300);
  // Addresses 0 and 299 are the two ends of the core, so a clear that stops a word short at either
  // end is noticed.
  core->setWord(0, Instruction{});
  core->setWord(299, w(Opcode::MOV, kDir, 0, kDir, 1));
  core->load(program(5), 100, 0);
  core->clear();
  expectCleared(*core);
}

TEST(CoreTest, LoadPlacesTheWordsAndTheStart) {
  struct Case {
    const char* name;
    std::uint32_t coreSize;
    std::uint32_t count;
    std::uint32_t loadAddress;
    std::uint32_t startOffset;
    std::uint32_t firstWord;  // where word 0 lands
    std::uint32_t start;      // the only waiting entry
  };
  constexpr std::uint32_t kLargest = rules::kLargestCoreSize;
  // Both addresses wrap: loading at 195 with offset 7 in 200 words starts at 202 % 200 = 2, and
  // offset 401 from 10 starts at 411 % 200 = 11. With 10 words at address 3 in a core of 7, words
  // 7, 8 and 9 land on 3, 4 and 5 and replace words 0, 1 and 2.
  constexpr Case kCases[] = {
      {"at address 0", 200, 3, 0, 0, 0, 0},
      {"wrapping at the end of the core", 200, 10, 195, 0, 195, 195},
      {"from an address beyond the core", 200, 2, 205, 0, 5, 5},
      {"starting at an offset", 200, 10, 195, 7, 195, 2},
      {"with an offset beyond the core", 200, 4, 10, 401, 10, 11},
      {"an empty program still starts", 200, 0, 40, 0, 40, 40},
      {"more words than the core", 7, 10, 3, 0, 3, 3},
      {"at the end of the largest core", kLargest, 2, kLargest - 1, 0, kLargest - 1, kLargest - 1},
  };
  for (const Case& c : kCases) {
    for (const int queue : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", queue " << queue);
      const std::unique_ptr<Core> core = makeCore(c.coreSize);
      const std::vector<Instruction> words = program(c.count);
      core->load(words, c.loadAddress, queue, c.startOffset);

      // Word i at firstWord + i around the core; a later word overwrites an
      // earlier one on the same address.
      std::vector<Instruction> expected(std::min(c.coreSize, 8000u), kEmptyInstruction);
      // Small cores are compared word by word. In the largest core only the loaded words and their
      // two neighbours are read: the words lie at the last address and at 0, so the neighbours are
      // the last but one and address 1.
      if (c.coreSize <= 8000) {
        for (std::uint32_t i = 0; i < c.count; ++i) {
          expected[(c.firstWord + i) % c.coreSize] = words[i];
        }
        for (std::uint32_t a = 0; a < c.coreSize; ++a) {
          EXPECT_EQ(core->word(a), expected[a]) << a;
        }
      } else {
        EXPECT_EQ(core->word(c.firstWord - 1), kEmptyInstruction);
        for (std::uint32_t i = 0; i < c.count; ++i) {
          EXPECT_EQ(core->word((c.firstWord + i) % c.coreSize), words[i]);
        }
        EXPECT_EQ(core->word((c.firstWord + c.count) % c.coreSize), kEmptyInstruction);
      }
      EXPECT_EQ(drain(core->queue(queue)), std::vector<std::uint32_t>{c.start});
      // Loading for one program must not give the other one a process.
      EXPECT_TRUE(core->queue(1 - queue).empty());
    }
  }
}

TEST(CoreTest, ReloadLeavesOnlyTheNewStart) {
  const std::unique_ptr<Core> core = makeCore(200);
  core->load(program(3), 10, 0);
  core->queue(0).push(60);
  core->queue(0).push(61);
  // A load replaces what was waiting instead of adding to it: 10, 60 and 61 are all gone
  // afterwards.
  core->load(program(3), 20, 0);
  EXPECT_EQ(drain(core->queue(0)), std::vector<std::uint32_t>{20});
}

TEST(CoreTest, LaterProgramOverwritesTheCommonWords) {
  const std::unique_ptr<Core> core = makeCore(200);
  core->load(program(5), 10, 0);
  const std::vector<Instruction> second{w(Opcode::SPL, kDir, 9, kDir, 9), w(Opcode::SPL, kDir, 8, kDir, 8)};
  core->load(second, 12, 1);
  // The first program covers 10 to 14 and the second 12 and 13, so the words on either side,
  // numbers 1 and 4 of the first, must remain.
  EXPECT_EQ(core->word(11), w(Opcode::JMP, kDir, 1, kDir, 1));
  EXPECT_EQ(core->word(12), second[0]);
  EXPECT_EQ(core->word(13), second[1]);
  EXPECT_EQ(core->word(14), w(Opcode::JMP, kDir, 4, kDir, 4));
}

TEST(CoreTest, HugeCoresTrackTheirWrites) {
  // The threshold itself already counts as huge; one word less does not.
  EXPECT_FALSE(makeCore(Core::kTrackedCoreWords - 1)->tracksWrites());
  EXPECT_TRUE(makeCore(Core::kTrackedCoreWords)->tracksWrites());
}

// Clearing a core that tracks its writes must find every word written: one
// step of each instruction that writes, reaching a word 100000 words away in
// a chunk of its own, through Core::step and through the battle loops of one
// and of two programs (the second program's JMP writes nothing).
TEST(CoreTest, ClearingAHugeCoreFindsEveryWrite) {
  using enum Opcode;
  constexpr std::uint32_t kSize = Core::kTrackedCoreWords + 1000;  // a partial last chunk
  constexpr std::uint32_t kFar = 100000;
  struct Case {
    const char* name;
    Instruction word;
  };
  const Case kCases[] = {
      {"A pre-decrement", w(DAT, kDec, kFar, kDir, 0)},   {"A post-increment", w(DAT, kInc, kFar, kDir, 0)},
      {"B pre-decrement", w(DAT, kDir, 0, kDec, kFar)},   {"B post-increment", w(DAT, kDir, 0, kInc, kFar)},
      {"MOV of a word", w(MOV, kDir, 0, kDir, kFar)},     {"MOV of a B-field", w(MOV, kImm, 5, kDir, kFar)},
      {"one-field ADD", w(ADD, kImm, 5, kDir, kFar)},     {"two-field SUB", w(SUB, kDir, 0, kDir, kFar)},
      {"two-field ADD", w(ADD, kDir, 0, kInd, kFar)},     {"DJN", w(DJN, kDir, 0, kDir, kFar)},
  };
  // All combinations share this core, so each one starts from what the previous clear left behind.
  const std::unique_ptr<Core> core = makeCore(kSize);
  // From the last address the distant word is reached by wrapping past the end, so the write must
  // be recorded at the wrapped address.
  for (const std::uint32_t start : {0u, kSize - 1, 70000u}) {
    for (const int programs : {0, 1, 2}) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.name << " at " << start << ", " << programs << " programs");
        core->load(std::span(&c.word, 1), start, 0);
        // Zero programs stands for a direct step without a battle loop.
        if (programs == 0) {
          core->step(0);
        } else if (programs == 1) {
          core->runBattle(0, 1, 1);
        } else {
          const Instruction jump = w(JMP, kDir, 0, kDir, 0);
          core->load(std::span(&jump, 1), (start + 7) % kSize, 1);
          // The budget of two gives each program one turn: the writing instruction first, then the
          // jump, which lies 7 words on and so does not cover it.
          core->runBattle(0, 2, 2);
        }
        // Shows that the instruction did write. Without this check the clear could pass with
        // nothing to find.
        EXPECT_NE(core->word((start + kFar) % kSize), kEmptyInstruction);
        core->clear();
        expectCleared(*core);
      }
    }
  }
}

TEST(CoreTest, ClearingAHugeCoreFindsLoadedAndSetWords) {
  constexpr std::uint32_t kSize = Core::kTrackedCoreWords + 1000;
  const std::unique_ptr<Core> core = makeCore(kSize);
  // Only 3 of the 500 words fit before the end; the other 497 wrap to addresses 0 to 496, so one
  // load has to be recorded at both ends of the core.
  core->load(program(500), kSize - 3, 0);
  core->setWord(90000, w(Opcode::SPL, kDir, 0, kDir, 0));
  core->clear();
  expectCleared(*core);
}

TEST(CoreTest, MemoryThatCannotBeHadGivesNoCore) {
  constexpr int kNoCore = 3;
  // The lowered limit would break every later allocation, so it is set in the child process that
  // EXPECT_EXIT runs. The child exits with 3 for a null core and 0 for a created one; a crash or
  // another exit code fails the test too.
  EXPECT_EXIT(
      {
        limitAddressSpaceToCurrentUse();
        std::exit(Core::create(rules::kLargestCoreSize) ? 0 : kNoCore);
      },
      ::testing::ExitedWithCode(kNoCore), "");
}

}  // namespace
