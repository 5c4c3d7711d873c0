#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core.h"
#include "core.h"
#include "emulator/engine_test_support.h"
#include "hill_settings.h"
#include "match94.h"
#include "match_rules.h"
#include "melee_match.h"
#include "page.h"
#include "recording.h"
#include "replay.h"
#include "rules.h"
#include "trace.h"

namespace {

using namespace engine_test;
using enum Opcode;

struct Battle {
  const char* name;
  std::uint32_t coreSize;
  std::vector<PlacedProgram> programs;
  std::uint32_t first;
};

// ADD #4, 3 / MOV 2, @2 / JMP -2 / DAT #0, #0: bombs every fourth word.
std::vector<Instruction> dwarf(std::uint32_t cs) {
  return {w(ADD, kImm, 4, kDir, 3), w(MOV, kDir, 2, kInd, 2), w(JMP, kDir, cs - 2, kDir, 0), w(DAT, kImm, 0, kImm, 0)};
}

// Every kind of write a step makes: pre-decrement and post-increment pointers
// in both operands, DJN, two-field and one-field arithmetic, DIV and MOD that
// end a process on a zero divisor before or after their first write, SPL.
std::vector<Instruction> everyWrite(std::uint32_t cs) {
  return {
      w(SPL, kDir, 2, kDir, 0),                    // 0: a second process at 2
      w(JMP, kDir, 5, kDir, 0),                    // 1: the first goes on at 6
      w(DIV, kDir, 11, kDir, 12),                  // 2: A-field of word 13 is 0: ends, writes nothing
      w(DAT, kImm, 0, kImm, 0),                    // 3
      w(DAT, kImm, 0, kImm, 0),                    // 4
      w(DAT, kImm, 0, kImm, 0),                    // 5
      w(MOV, kDec, 8, kInc, 9),                    // 6: pointers at 14 and 15 change
      w(ADD, kDir, 8, kDir, 9),                    // 7: two fields of word 16
      w(MUL, kImm, 3, kDir, 8),                    // 8: B-field of word 16
      w(DIV, kDir, 9, kDir, 10),                   // 9: A-field written, then ends (A value 0)
      w(SPL, kDir, 1, kDir, 0),                    // 10: one more process at 11
      w(MOD, kImm, 0, kDir, 6),                    // 11: ends on the immediate 0 (first of the pair)
      w(DJN, kDir, cs - 6, kDec, 2),               // 12: back to 6 while word 14's pointer lasts
      w(DAT, kImm, 0, kImm, 0),                    // 13: A-field 0
      w(DAT, kImm, 0, kImm, 9),                    // 14: pointer
      w(DAT, kImm, 0, kImm, cs - 20),              // 15: pointer
      w(DAT, kImm, 5, kImm, 7),                    // 16
      w(DAT, kImm, 3, kImm, 0),                    // 17
      w(DAT, kImm, 4, kImm, 0),                    // 18
  };
}

std::vector<Battle> battles() {
  const Instruction imp = w(MOV, kDir, 0, kDir, 1, Modifier::I);
  return {
      {"dwarf against a sitter", 800, {{dwarf(800), 0, 0}, {{w(JMP, kDir, 0, kDir, 0)}, 402, 0}}, 0},
      {"every kind of write against an imp", 800, {{everyWrite(800), 300, 0}, {{imp}, 0, 0}}, 1},
      {"dwarf against an imp, started at an offset", 400,
       {{{w(DAT, kImm, 0, kImm, 0), w(JMP, kDir, 1, kDir, 0), dwarf(400)[0], dwarf(400)[1],
          w(JMP, kDir, 398, kDir, 0), w(DAT, kImm, 0, kImm, 0)}, 100, 2},
        {{imp}, 250, 0}},
       0},
      {"a single imp in a core of 7 words", 7, {{{imp}, 3, 0}}, 0},
      {"a single run that returns", 100, {{{w(MOV, kImm, 9, kDir, 2), w(RET, kDir, 1, kDir, 0), w(DAT, kImm, 0, kImm, 0)}, 0, 0}}, 0},
  };
}

// A core with the battle loaded as the recording loads it.
std::unique_ptr<Core> loaded(const Battle& battle) {
  std::unique_ptr<Core> core = Core::create(battle.coreSize);
  for (std::size_t p = 0; p < battle.programs.size(); ++p) {
    const PlacedProgram& program = battle.programs[p];
    core->load(program.words, program.loadAddress, static_cast<int>(p), program.startOffset);
  }
  return core;
}

std::vector<Instruction> coreWords(const Core& core) {
  std::vector<Instruction> words;
  for (std::uint32_t a = 0; a < core.coreSize(); ++a) {
    words.push_back(core.word(a));
  }
  return words;
}

// The core rebuilt from the encoded trace equals the engine's core after
// every step, and the recorded round ends as the engine's battle does.
TEST(RecordingTest, ReplayOfTheEncodedTraceEqualsTheEngineAfterEveryStep) {
  for (const Battle& battle : battles()) {
    SCOPED_TRACE(battle.name);
    const RecordedRound round = *recordRound({battle.coreSize, battle.programs, battle.first});
    // The form encoded as the round was played is the one of its steps.
    ASSERT_EQ(round.encoded.bytes(), encodeTrace(round.trace));
    EXPECT_EQ(round.encoded.steps, round.trace.steps.size());

    Trace decoded;
    decoded.coreSize = round.trace.coreSize;
    decoded.starts = round.trace.starts;
    ASSERT_TRUE(decodeTrace(round.encoded.bytes(), decoded));
    ASSERT_EQ(decoded.steps.size(), round.trace.steps.size());

    const std::unique_ptr<Core> engine = loaded(battle);
    Replay replay(decoded);
    ASSERT_EQ(replay.core(), coreWords(*engine));
    for (std::size_t s = 0; s < decoded.steps.size(); ++s) {
      const TraceStep& step = decoded.steps[s];
      ASSERT_FALSE(engine->queue(step.program).empty()) << "step " << s;
      engine->step(step.program);
      replay.advance();
      ASSERT_EQ(replay.core(), coreWords(*engine)) << "after step " << s;
      ASSERT_EQ(step.processes, engine->queue(step.program).size()) << "step " << s;
    }

    // The same round as one battle of the engine's battle loop.
    const std::unique_ptr<Core> battleCore = loaded(battle);
    const BattleResult result =
        battleCore->runBattle(static_cast<int>(battle.first), static_cast<int>(battle.programs.size()));
    EXPECT_EQ(round.outcome.result, result);
    EXPECT_EQ(round.trace.steps.size(), static_cast<std::size_t>(result.executed));
    EXPECT_EQ(replay.core(), coreWords(*battleCore));
  }
}

TEST(RecordingTest, OutcomeLinesTellOneRound) {
  struct Case {
    const char* name;
    std::vector<bool> alive;
    bool returned;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"second wins", {false, true}, false, {"Program #2 has won the round."}},
      {"draw of two", {true, true}, false, {"The round was a draw between Program #1 and Program #2."}},
      {"single run still running", {true}, false, {"Program #1 was still running when the round ended."}},
      {"single run died", {false}, false, {"Program #1 ran out of processes."}},
  };
  // The lines are those of real rounds: two imps draw, a program that dies at
  // once loses, a single imp runs out the budget, a lone DAT dies.
  const Instruction imp = w(MOV, kDir, 0, kDir, 1, Modifier::I);
  const Instruction dat = w(DAT, kImm, 0, kImm, 0);
  const std::vector<RecordingSetup> setups = {
      {800, {{{dat}, 0, 0}, {{imp}, 400, 0}}, 0},
      {800, {{{imp}, 0, 0}, {{imp}, 400, 0}}, 0},
      {800, {{{imp}, 0, 0}}, 0},
      {800, {{{dat}, 0, 0}}, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const RoundOutcome outcome = recordRound(setups[i])->outcome;
    EXPECT_EQ(std::vector<bool>(outcome.result.alive.begin(), outcome.result.alive.begin() + cases[i].alive.size()),
              cases[i].alive);
    EXPECT_EQ(outcome.lines, cases[i].lines);
  }
  const RoundOutcome returned =
      recordRound({100, {{{w(RET, kImm, 42, kDir, 0)}, 0, 0}}, 0})->outcome;
  EXPECT_EQ(returned.lines, (std::vector<std::string>{"Program #1 ran out of processes.", "Result is: 42"}));
}

TEST(RecordingTest, DecodingRefusesATruncatedTrace) {
  const RecordedRound round = *recordRound({800, battles()[0].programs, 0});
  const std::string bytes = encodeTrace(round.trace);
  for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 8) {
    Trace decoded;
    decoded.coreSize = round.trace.coreSize;
    decoded.starts = round.trace.starts;
    EXPECT_FALSE(decodeTrace(bytes.substr(0, length), decoded)) << length;
  }
}

TEST(RecordingTest, AFullRoundStaysSmall) {
  // Two imps draw: 80001 instructions, one write each.
  const Instruction imp = w(MOV, kDir, 0, kDir, 1, Modifier::I);
  const RecordedRound round = *recordRound({8000, {{{imp}, 0, 0}, {{imp}, 4000, 0}}, 0});
  ASSERT_EQ(round.trace.steps.size(), 80001u);
  EXPECT_LT(encodeTrace(round.trace).size(), 1'000'000u);
}

// A round of a '94 match, recorded from the match interface, is the round
// that the engine's own match plays there: its placement, its outcome, and
// a trace that replays to the core that the battle left.
TEST(RecordingTest, ARoundOfA94MatchReplaysToTheCoreOfItsBattle) {
  const HillSettings settings = *findHill("tiny");
  const std::vector<Instruction> bomber = dwarf(800);
  // Fields beyond the core, as an object file may hold: the core loads them
  // reduced, and so does the trace.
  const std::vector<Instruction> imp{w(MOV, kDir, 800, kDir, 1601, Modifier::I)};
  constexpr std::int32_t kRandom = 99;
  constexpr std::int32_t kRound = 3;
  const MatchRules rules = MatchRules::hill(settings);
  const std::unique_ptr<MatchPlayer> player = rules.player();
  const std::unique_ptr<MatchRounds> match =
      rules.match({MatchProgram{bomber}, MatchProgram{imp}}, kRandom, 10);
  ASSERT_TRUE(match->advanceTo(kRound, *player));
  const RecordedRound round = recordRound(*match, *player);

  const std::unique_ptr<Core> core = Core::create(settings.coreSize, Rules::icws94, settings.maxProcesses);
  Match94 engine(settings, {MatchProgram{bomber, 0, std::nullopt}, MatchProgram{imp, 0, std::nullopt}}, kRandom);
  for (std::int32_t played = 0; played < kRound; ++played) {
    engine.setUp(*core);
    engine.finish(core->runBattle(engine.firstMover(), 2, engine.budget()));
  }
  engine.setUp(*core);
  EXPECT_EQ(Replay(round.trace).core(), coreWords(*core));
  EXPECT_EQ(round.setup.load, (std::array<std::uint32_t, 2>{0, engine.secondAddress()}));
  EXPECT_EQ(round.setup.first, engine.firstMover());
  const BattleResult result = core->runBattle(engine.firstMover(), 2, engine.budget());
  EXPECT_EQ(round.outcome.result, result);
  EXPECT_EQ(round.trace.steps.size(), static_cast<std::size_t>(result.executed));

  Replay replay(round.trace);
  replay.advanceTo(round.trace.steps.size());
  EXPECT_EQ(replay.core(), coreWords(*core));
  EXPECT_TRUE(round.pSpace.size() == 2 && round.pSpace[0].written.empty());
}

}  // namespace

TEST(PageTest, Base64PadsEveryRestOfAGroup) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
      // Long enough for two groups at a time.
      {"Many hands make light work.", "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu"},
      {"Many hands make light work", "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcms="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64(bytes), text) << bytes;
    // The digits of two runs of bytes are those of the one that joins them,
    // wherever it is cut.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      EXPECT_EQ(base64(std::string_view(bytes).substr(0, cut), std::string_view(bytes).substr(cut)), text)
          << bytes << " cut at " << cut;
    }
  }
}

namespace {

// A recorded round of a battle of many ends as the battle loop plays it, its
// trace has the turns' order, and its encoded form (which names the program
// of every step) reads back to the same steps and writes, and replays to
// the core that the battle loop left, word for word.
TEST(RecordingTest, AMeleeRoundIsTheRoundThatTheBattleLoopPlays) {
  HillSettings settings = *findHill("94");
  settings.maxCycles = 3000;
  const std::uint32_t cs = settings.coreSize;
  // Fields beyond the core, as an object file may hold: loaded reduced.
  const std::vector<Instruction> imp = {w(MOV, kDir, cs, kDir, 2 * cs + 1)};
  const std::vector<Instruction> sitter = {w(JMP, kDir, 0, kDir, 0)};
  const std::vector<Instruction> suicide = {w(DAT, kImm, 0, kImm, 0)};
  const std::vector<Instruction> dwarfWords = dwarf(cs);
  // The programs' words are held above: a MatchProgram only points at them.
  const std::vector<MatchProgram> programs = {
      {dwarfWords, 0}, {imp, 0}, {sitter, 0}, {suicide, 0}, {dwarfWords, 0}};
  const std::vector<std::int64_t> points(programs.size() + 1, 0);
  for (const std::int32_t seed : {1, 4242, 99999}) {
    SCOPED_TRACE(seed);
    MeleeMatch recorded(settings, programs, points, seed);
    MeleeMatch played(settings, programs, points, seed);
    MeleeMatch encodedOnly(settings, programs, points, seed);
    const std::unique_ptr<Core> recordCore = meleeCore(settings, programs.size());
    const std::unique_ptr<Core> playCore = meleeCore(settings, programs.size());
    for (int round = 0; round < 3; ++round) {
      const RecordedMelee melee = recordMeleeRound(recorded, *recordCore, programs);
      const MeleeResult result = played.play(*playCore);
      // Recorded for a page alone: the same encoded form, without the steps.
      const RecordedMelee forPage = recordMeleeRound(encodedOnly, *recordCore, programs, KeptSteps::EncodedOnly);
      EXPECT_TRUE(forPage.trace.steps.empty() && forPage.trace.writes.empty());
      EXPECT_EQ(forPage.encoded.bytes(), melee.encoded.bytes()) << "round " << round;
      EXPECT_EQ(melee.result, result) << "round " << round;
      ASSERT_EQ(melee.trace.steps.size(), static_cast<std::size_t>(result.executed));
      // The round starts with its first mover; the warrior on a DAT takes one
      // turn, which ends its last process.
      EXPECT_EQ(melee.trace.steps.front().program, melee.setup.first);
      std::vector<const TraceStep*> suicideSteps;
      for (const TraceStep& step : melee.trace.steps) {
        if (step.program == 3) {
          suicideSteps.push_back(&step);
        }
      }
      ASSERT_EQ(suicideSteps.size(), 1u);
      EXPECT_EQ(suicideSteps[0]->processes, 0u);
      EXPECT_FALSE(result.isAlive(3));

      Trace decoded;
      decoded.coreSize = melee.trace.coreSize;
      decoded.starts = melee.trace.starts;
      ASSERT_EQ(melee.encoded.bytes(), encodeTrace(melee.trace));
      ASSERT_TRUE(decodeTrace(melee.encoded.bytes(), decoded));
      ASSERT_EQ(decoded.steps.size(), melee.trace.steps.size());
      for (std::size_t s = 0; s < decoded.steps.size(); ++s) {
        ASSERT_EQ(decoded.steps[s].program, melee.trace.steps[s].program) << s;
        ASSERT_EQ(decoded.steps[s].pc, melee.trace.steps[s].pc) << s;
        ASSERT_EQ(decoded.steps[s].processes, melee.trace.steps[s].processes) << s;
      }
      Replay replay(decoded);
      replay.advanceTo(decoded.steps.size());
      EXPECT_EQ(replay.core(), coreWords(*playCore));
      ASSERT_EQ(decoded.writes.size(), melee.trace.writes.size());
      for (std::size_t i = 0; i < decoded.writes.size(); ++i) {
        ASSERT_EQ(decoded.writes[i].address, melee.trace.writes[i].address) << i;
        ASSERT_EQ(decoded.writes[i].word, melee.trace.writes[i].word) << i;
      }
    }
  }
}

}  // namespace

namespace {

// A recorded round of a battle of many tells each warrior's P-space: cell 0
// before and after the round, and the cells that its own STPs changed in
// it, also where a PIN shares them with another warrior.
TEST(RecordingTest, AMeleeRoundTellsEachWarriorsPSpace) {
  HillSettings settings = *findHill("94");
  settings.maxCycles = 200;
  const auto keeper = [](std::uint32_t value, std::uint32_t cell) {
    return std::vector<Instruction>{w(STP, kImm, value, kImm, cell, Modifier::AB), w(JMP, kDir, 0, kDir, 0)};
  };
  const std::vector<Instruction> sevenAtThree = keeper(7, 3);
  const std::vector<Instruction> nineAtFour = keeper(9, 4);
  const std::vector<Instruction> twoAtThree = keeper(2, 3);
  const std::vector<Instruction> suicide = {w(DAT, kImm, 0, kImm, 0)};
  // The first two share their cells 1 ... PSPACESIZE - 1; the third has its own.
  const std::vector<MatchProgram> programs = {
      {sevenAtThree, 0, 5}, {nineAtFour, 0, 5}, {twoAtThree, 0, std::nullopt}, {suicide, 0, std::nullopt}};
  MeleeMatch match(settings, programs, std::vector<std::int64_t>(programs.size() + 1, 0), 17);
  const std::unique_ptr<Core> core = meleeCore(settings, programs.size());
  const auto cells = [](const RecordedMelee& melee) {
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>> all;
    for (const PSpaceCells& c : melee.pSpace) {
      all.emplace_back(c.resultBefore, c.result, c.written);
    }
    return all;
  };
  using Written = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  const std::uint32_t first = settings.coreSize - 1;
  EXPECT_EQ(cells(recordMeleeRound(match, *core, programs)),
            (decltype(cells(RecordedMelee{})){{first, 3, Written{{3, 7}}},
                                              {first, 3, Written{{4, 9}}},
                                              {first, 3, Written{{3, 2}}},
                                              {first, 0, Written{}}}));
  EXPECT_EQ(match.pSpace().cell(1, 3), 7u);  // shared, though warrior 2 did not write it
  // The next round stores the same values again: no cell changes.
  EXPECT_EQ(cells(recordMeleeRound(match, *core, programs)),
            (decltype(cells(RecordedMelee{})){
                {3, 3, Written{}}, {3, 3, Written{}}, {3, 3, Written{}}, {0, 0, Written{}}}));
  // Without P-space, nothing.
  settings.pSpaceSize = 0;
  MeleeMatch plain(settings, programs, std::vector<std::int64_t>(programs.size() + 1, 0), 17);
  const std::unique_ptr<Core> plainCore = meleeCore(settings, programs.size());
  EXPECT_TRUE(recordMeleeRound(plain, *plainCore, programs).pSpace.empty());
}

}  // namespace
