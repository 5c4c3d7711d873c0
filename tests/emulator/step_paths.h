#pragma once

// The paths through which the step tables of both rule sets run one step of
// program 0, so that every case holds for each: the plain step, the battle
// loop's handler in the form that the core chooses (the plain one, for a
// few processes) and in the look-ahead form, and a battle of one and of two
// programs with a budget of one step.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core.h"
#include "instruction.h"

namespace engine_test {

enum class StepPath { Step, LoopHandler, LookAheadHandler, SingleLoop, PairLoop };

// Where program 1 waits while program 0 steps; its turn never comes.
inline constexpr std::uint32_t kOtherProgram = 77;

// Gives program 1 its process at kOtherProgram, then runs one step of
// program 0 through `path`. The battle loop runs only cores whose fields are
// all residues: a core with a larger field, which the loop never meets,
// takes the plain step on the loop's paths.
inline void stepThrough(Core& core, StepPath path) {
  core.queue(1).push(kOtherProgram);
  switch (path) {
    case StepPath::Step:
      core.step(0);
      break;
    case StepPath::LoopHandler:
    case StepPath::LookAheadHandler:
      if (path == StepPath::LookAheadHandler) {
        core.setLoopForm(LoopForm::LookAhead);
      }
      if (!core.fieldsInRange()) {
        core.step(0);
      } else {
        core.stepInLoop(0);
      }
      break;
    case StepPath::SingleLoop:
      core.runBattle(0, 1, 1);
      break;
    case StepPath::PairLoop:
      core.runBattle(0, 2, 1);
      break;
  }
}

// A word of a step case, at its address.
struct Placed {
  std::uint32_t address;
  Instruction word;
};

// Sets the words `before` into the cleared core and queues `entries` for
// program 0 (the first is the pc). Returns what the core holds after a
// right step: the same words with `after` over them.
inline std::vector<Instruction> setUpStep(Core& core, const std::vector<Placed>& before,
                                          const std::vector<Placed>& after, const std::vector<std::uint32_t>& entries) {
  std::vector<Instruction> expected(core.coreSize(), kEmptyInstruction);
  for (const Placed& p : before) {
    core.setWord(p.address, p.word);
    expected[p.address] = p.word;
  }
  for (const Placed& p : after) {
    expected[p.address] = p.word;
  }
  for (std::uint32_t entry : entries) {
    core.queue(0).push(entry);
  }
  return expected;
}

// Expects the core to hold `expected`, and program 1 to wait where it did.
inline void expectStepped(const Core& core, const std::vector<Instruction>& expected) {
  for (std::uint32_t address = 0; address < core.coreSize(); ++address) {
    EXPECT_EQ(core.word(address), expected[address]) << "at address " << address;
  }
  EXPECT_EQ(core.queue(1).entries(), std::vector<std::uint32_t>{kOtherProgram % core.coreSize()});
}

inline const auto kStepPaths = ::testing::Values(StepPath::Step, StepPath::LoopHandler, StepPath::LookAheadHandler,
                                                 StepPath::SingleLoop, StepPath::PairLoop);

inline std::string stepPathName(const ::testing::TestParamInfo<StepPath>& info) {
  switch (info.param) {
    case StepPath::Step:
      return "Step";
    case StepPath::LoopHandler:
      return "LoopHandler";
    case StepPath::LookAheadHandler:
      return "LookAheadHandler";
    case StepPath::SingleLoop:
      return "SingleProgramLoop";
    case StepPath::PairLoop:
      return "TwoProgramLoop";
  }
  return "";
}

}  // namespace engine_test
