#pragma once

// The paths through which the step tables of both rule sets run one step of
// program 0, so that every case holds for each: the plain step, the battle
// loop's handler in the form that the core chooses (the plain one, for a
// few processes) and in the look-ahead form, and a battle of one and of two
// programs with a budget of one step.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core.h"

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
