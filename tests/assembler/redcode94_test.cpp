// The '94 language: its opcodes, modes and default modifiers, PIN, what
// makes a program need the '94 rules, and the hills' settings.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assembler.h"
#include "hill_settings.h"

namespace {

using enum Opcode;
using enum AddressMode;
using enum Modifier;

// The whole text is compared in the tests below, so a diagnostic too many fails them just as a
// missing one does.
std::string messages(const Assembly& assembly) {
  std::string text;
  for (const Diagnostic& d : assembly.diagnostics) {
    text += formatDiagnostic("t.red", d) + "\n";
  }
  return text;
}

struct LineCase {
  const char* line;
  // Listed as opcode, modifier, A mode, A value, B mode, B value. Values are already reduced to
  // the core size of 8000, so -1 appears as 7999.
  DecodedInstruction expected;
};

// Defaults follow the modes: for SNE, a '#' in A gives AB, a '#' only in B gives B, and neither
// gives I. A lone DAT operand goes to the B-field and leaves #0 in A. The first '*' of an operand
// is the mode and a later one multiplies, so "* 2 * 3" is *6. In "*x+1" the label x is 1, which
// makes 2.
TEST(Redcode94, LinesAssembleToTheirInstructions) {
  const LineCase cases[] = {
      // The new opcodes and their default modifiers.
      {"SNE 1, 2", {SNE, I, Direct, 1, Direct, 2}},
      {"SNE #1, 2", {SNE, AB, Immediate, 1, Direct, 2}},
      {"SNE 1, #2", {SNE, B, Direct, 1, Immediate, 2}},
      {"SEQ @1, <2", {CMP, I, Indirect, 1, PreDecrement, 2}},
      {"seq #1, 2", {CMP, AB, Immediate, 1, Direct, 2}},
      {"NOP", {NOP, F, Direct, 0, Direct, 0}},
      {"NOP #1, #2", {NOP, F, Immediate, 1, Immediate, 2}},
      {"LDP #1, 2", {LDP, AB, Immediate, 1, Direct, 2}},
      {"LDP 1, #2", {LDP, B, Direct, 1, Immediate, 2}},
      {"STP #1, 2", {STP, AB, Immediate, 1, Direct, 2}},
      {"stp.a 1, 2", {STP, A, Direct, 1, Direct, 2}},
      // The A-field modes, which count as neither '#' nor '$'.
      {"MOV *1, {2", {MOV, I, AIndirect, 1, APreDecrement, 2}},
      {"ADD }-1, 3", {ADD, F, APostIncrement, 7999, Direct, 3}},
      {"SLT *1, #2", {SLT, B, AIndirect, 1, Immediate, 2}},
      {"SUB #1, }2", {SUB, AB, Immediate, 1, APostIncrement, 2}},
      {"mov.x {1, *2", {MOV, X, APreDecrement, 1, AIndirect, 2}},
      {"JMP }5", {JMP, B, APostIncrement, 5, Direct, 0}},
      {"DAT {1", {DAT, F, Immediate, 0, APreDecrement, 1}},
      {"SPL *x+1\nx", {SPL, B, AIndirect, 2, Direct, 0}},
      {"MOV * 2 * 3, 0", {MOV, I, AIndirect, 6, Direct, 0}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    const Assembly assembly = assemble(c.line, 8000);
    EXPECT_EQ(messages(assembly), "");
    // Guards the index below. It also shows that a last line holding only a label adds no
    // instruction.
    ASSERT_EQ(assembly.instructions.size(), 1u);
    EXPECT_EQ(assembly.instructions[0], c.expected);
  }
}

struct NeedsCase {
  const char* source;
  // The place is that of the opcode or mode character itself, counted from 1 after any
  // indentation.
  const char* where;  // "LINE:COLUMN what", or empty when the object file holds the program
};

TEST(Redcode94, WhatNeedsTheNewRules) {
  const NeedsCase cases[] = {
      {"SEQ 1, 2\nCMP.X 1, 2\nRET 3", ""},
      {";redcode-94\nMOV 0, 1", ""},
      {"DAT 0\n  SNE 1, 2", "2:3 the opcode SNE"},
      {"nop", "1:1 the opcode NOP"},
      {"LDP.A #0, 1", "1:1 the opcode LDP"},
      {"DAT 0\nMOV 0, *1", "2:8 the mode '*'"},
      {"JMP {1", "1:5 the mode '{'"},
      {"MOV }1, 2\nPIN 3", "1:5 the mode '}'"},
      {"DAT 0\n  PIN 12\nSTP 1, 2", "2:3 PIN"},
  };
  for (const NeedsCase& c : cases) {
    SCOPED_TRACE(c.source);
    const Assembly assembly = assemble(c.source, 8000);
    ASSERT_EQ(messages(assembly), "");
    // Flattens the optional need into one text, so that a program without a need compares equal to
    // the empty string of its row.
    const std::string where = assembly.needs94 ? std::to_string(assembly.needs94->line) + ":" +
                                                     std::to_string(assembly.needs94->column) + " " +
                                                     assembly.needs94->what
                                               : "";
    EXPECT_EQ(where, c.where);
    // Only a program that needs no '94 rules has object file words: SEQ is CMP.
    EXPECT_EQ(assembly.words.size(), assembly.needs94 ? 0u : assembly.instructions.size());
  }
  EXPECT_EQ(assemble("SEQ 1, 2", 8000).words, assemble("CMP 1, 2", 8000).words);
}

TEST(Redcode94, PinGivesTheIdentifier) {
  EXPECT_EQ(assemble("DAT 0", 8000).pin, std::nullopt);
  // With x as 3, -x*4 is -12. PIN takes no word, so it stands at address 0 and last is 1, which
  // makes -11. The second PIN is accepted because it gives the same number.
  const Assembly assembly = assemble("x EQU 3\npin -x*4 + last\nDAT 0\nPIN (-11)\nlast END", 8000);
  EXPECT_EQ(messages(assembly), "");
  // The identifier keeps its sign and is not reduced to the core size, unlike an instruction
  // field, where -11 would be 7989.
  EXPECT_EQ(assembly.pin, -11);  // a label counts from where PIN stands
  // A word alone named as a '94 opcode is that opcode; before another
  // opcode, or as an operand, it is still a label.
  const Assembly labels = assemble("sne DAT sne\nJMP stp\nstp: DAT 0", 8000);
  EXPECT_EQ(messages(labels), "");
  // Words hold no names, so the same program with ordinary labels must give identical ones.
  EXPECT_EQ(labels.words, assemble("a DAT a\nJMP b\nb: DAT 0", 8000).words);
}

struct ErrorCase {
  const char* source;
  const char* expected;
};

// Each source has one fault and must give exactly one message. Columns count from 1, and a missing
// operand is placed just past the word, at column 4 after PIN. A second PIN is an error only when
// its number differs.
TEST(Redcode94, Errors) {
  const ErrorCase cases[] = {
      {"PIN\nDAT 0", "1:4: error: missing operand: PIN needs the P-space identifier"},
      {"PIN #1\nDAT 0", "1:5: error: PIN takes no addressing mode"},
      {"PIN 1, 2\nDAT 0", "1:8: error: extra operand: PIN takes one"},
      {"PIN 1\nDAT 0\nPIN 2", "3:5: error: PIN 2 differs from PIN 1 on line 1"},
      {"PIN nowhere\nDAT 0", "1:5: error: undefined label 'nowhere'"},
      {"PIN.A 1\nDAT 0", "1:4: error: PIN takes no modifier"},
      {"MOV *{1, 0", "1:6: error: more than one addressing mode"},
      {"SNE.Y 1, 2", "1:4: error: unknown modifier '.Y'"},
      {"PSPACESIZE DAT 0", "1:1: error: 'PSPACESIZE' is predefined and cannot be redefined"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(messages(assemble(c.source, 8000)), std::string("t.red:") + c.expected + "\n");
  }
}

// The rows as the hills publish them.
struct HillCase {
  const char* name;
  std::uint32_t core, processes, cycles, length, distance, pSpace;
  // The defaulted comparison takes name as a pointer, not as text. It holds in the test below
  // because both sides use the same c.name; two separate strings with equal letters could compare
  // unequal.
  bool operator==(const HillCase&) const = default;
};

// GoogleTest finds this by its name and argument type, so it has to stay in the namespace of
// HillCase. Without it a failed comparison would print raw bytes.
void PrintTo(const HillCase& c, std::ostream* out) {
  *out << c.name << ": " << c.core << " " << c.processes << " " << c.cycles << " " << c.length << " " << c.distance
       << " " << c.pSpace;
}

// The first loop checks the table against the published numbers, and the second checks that a
// source sees each row through the predefined names.
TEST(HillSettingsTable, EachRowGivesThePredefinedNames) {
  const HillCase published[] = {
      {"zunak", 8000, 8000, 40000, 100, 100, 0},  {"88", 8000, 8000, 80000, 100, 100, 0},
      {"icws", 8192, 8000, 100000, 300, 300, 0},  {"94nop", 8000, 8000, 80000, 100, 100, 0},
      {"94", 8000, 8000, 80000, 100, 100, 500},   {"tiny", 800, 800, 8000, 20, 20, 50},
      {"nano", 80, 80, 800, 5, 5, 5},             {"lp", 8000, 8, 80000, 200, 200, 500},
      {"94x", 55440, 10000, 500000, 200, 200, 3465}, {"94m", 8000, 8000, 80000, 100, 100, 500},
      {"94xm", 55440, 10000, 500000, 200, 200, 3465},
  };
  for (const HillCase& c : published) {
    SCOPED_TRACE(c.name);
    const std::optional<HillSettings> hill = findHill(c.name);
    // A missing row must end the test here, as the fields are read through the optional next.
    ASSERT_TRUE(hill);
    EXPECT_EQ((HillCase{c.name, hill->coreSize, hill->maxProcesses, hill->maxCycles, hill->maxLength,
                        hill->minDistance, hill->pSpaceSize}),
              c);
  }
  for (const HillSettings& hill : hills::kAll) {
    SCOPED_TRACE(std::string(hill.name));
    AssemblyOptions options;
    // The core size is a separate option and is set along with the settings, so that CORESIZE and
    // the row agree.
    options.coreSize = hill.coreSize;
    options.settings = hill;
    // One false clause makes the assertion fail with an error message, so an empty text proves all
    // nine names at once.
    const std::string source = ";assert CORESIZE == " + std::to_string(hill.coreSize) +
                               " && MAXPROCESSES == " + std::to_string(hill.maxProcesses) +
                               " && MAXCYCLES == " + std::to_string(hill.maxCycles) +
                               " && MAXLENGTH == " + std::to_string(hill.maxLength) +
                               " && MINDISTANCE == " + std::to_string(hill.minDistance) +
                               " && PSPACESIZE == " + std::to_string(hill.pSpaceSize) +
                               " && WARRIORS == 2 && ROUNDS == 1 && VERSION == 100\nDAT 0";
    EXPECT_EQ(messages(assemble(source, options)), "");
  }
  // Names are matched with their case: 94x is a row and 94X is not.
  EXPECT_EQ(findHill("94X"), std::nullopt);
  EXPECT_EQ(findHill(""), std::nullopt);
}

TEST(HillSettingsTable, DefinitionsOverrideAndMaxLengthWarns) {
  AssemblyOptions options;
  options.coreSize = 800;
  options.settings = *findHill("tiny");
  std::string source;
  for (int i = 0; i < 21; ++i) source += "DAT PSPACESIZE\n";
  EXPECT_EQ(messages(assemble(source, options)),
            "t.red:21:1: warning: the program has 21 instructions; MAXLENGTH of the tiny settings is 20\n");
  // Raising MAXLENGTH to 21 silences the warning, since a program of exactly that length still
  // fits. PSPACESIZE becomes 7 instead of the row's 50, seen in the B-field, where a lone DAT
  // operand goes.
  options.definitions = {{"MAXLENGTH", 21}, {"PSPACESIZE", 7}};
  const Assembly longer = assemble(source, options);
  EXPECT_EQ(messages(longer), "");
  EXPECT_EQ(longer.instructions[0].bField, 7u);
  // The '88 settings warn only past what the emulator loads, as before.
  EXPECT_EQ(messages(assemble(source, 8000)), "");
}

}  // namespace
