#pragma once

// The command line that chooses one round to look at, shared by the main
// layers of Zunwatch and Zundbg: the warriors (one runs alone, two fight),
// the rules (--core-size, or --hill NAME with single values and -D), and
// which round (--seed and --round, --placement-seed, or --at).
//
//   one warrior        a single run, loaded at 0
//   --at A[,B]         placed by hand: without --hill, Program #1 at A moving
//                      first and Program #2 at B, by default 0 (Zunak's even
//                      rounds); with --hill, Program #1 at 0 and Program #2 at
//                      A in every round of the match (the hills' fixed
//                      position), so --round still picks its P-space; there
//                      "--at 0,B" says the same as "--at B"; for a battle of
//                      many (chooseMelee), --at A2,...,AW places warriors
//                      2 ... W so in every round
//   --round K          round K of the pair's match, placed from --seed (the
//                      tournament seed, drawn when missing) or --placement-seed
//
// Round K is reached as Zuntour reaches it: where the rounds before it leave
// nothing that it reads (no P-space, or no warrior that loads or stores in
// it), only the placement's random value moves on, at once; otherwise the
// rounds before it are played, at most rules::kMostRounds94 of them, with a
// progress line on a terminal.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hill_options.h"
#include "play_settings.h"
#include "match_rules.h"
#include "melee_match.h"
#include "warrior.h"

struct RoundOptions {
  std::vector<std::string> warriors;
  std::string seed;  // --seed TEXT; empty: drawn
  std::optional<std::int32_t> round;
  std::string atText;             // --at A or --at A,B
  std::vector<std::int64_t> at;   // its addresses, read by chooseRound
  std::vector<std::string> values;  // -D NAME=VALUE
  HillOptions rules;
};

// Adds WARRIOR (one or two) and the options above to `app`.
void addRoundOptions(CLI::App& app, RoundOptions& options);

// The round that the options chose, standing at its start, on a player of
// its rules.
struct ChosenRound {
  std::vector<Warrior> warriors;
  std::optional<MatchRules> rules;
  // Whether the warriors' sums were read as the hills' assembler read them.
  bool hillArithmetic = false;
  std::unique_ptr<MatchPlayer> player;
  std::unique_ptr<MatchRounds> match;
  std::int32_t round = 0;
  // A new copy of the round, standing at its start as `match` stands, to
  // play it again; it reads the warriors of this choice.
  std::function<std::unique_ptr<MatchRounds>()> again;
};

// Loads the warriors and moves to the round. Warnings, a drawn seed and the
// progress line go to standard error; a refusal throws a Failure whose
// lines name `tool`.
ChosenRound chooseRound(const RoundOptions& options, std::string_view tool);

// One round of a battle of the warriors (--melee, with --hill), standing at
// its start: placed from --placement-seed, or from --seed and the warriors'
// hashes as Zuntour --melee places it, or by hand in every round (--at,
// each place where the hills' placement could put it: MINDISTANCE ...
// CORESIZE - MINDISTANCE, any two MINDISTANCE apart).
struct ChosenMelee {
  std::vector<Warrior> warriors;
  std::vector<MatchProgram> programs;
  HillSettings settings;
  std::unique_ptr<Core> core;
  std::unique_ptr<MeleeMatch> match;
  std::int32_t round = 0;
};
ChosenMelee chooseMelee(const RoundOptions& options, std::string_view tool);

// Whether a warrior loads from or stores into its P-space (an LDP or STP
// among its words).
bool usesPSpace(const Warrior& warrior);
