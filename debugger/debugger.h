#pragma once

// The debugger's commands over one recorded round (round_history.h): each
// command line gives back the lines to show, so that a terminal session and
// a script see the same text. The commands, with their short forms:
//
//   step [N] (s)        run N instructions (default 1)
//   continue (c)        run to the next breakpoint, watch or the round's end
//   back [N] (bk)       go back N instructions (default 1)
//   goto STEP (g)       go to the point after STEP instructions (0: the start)
//   break WHAT (b)      stop before an instruction at ADDRESS runs; `break
//                       death` after a step that ends a process, `break spl`
//                       after one that adds a process, `break opcode OP`
//                       before an OP runs, `break program P` before
//                       Program #P's next turn
//   watch ADDRESS (w)   stop after a step that reads or writes the word at ADDRESS
//   delete [N] (d)      remove breakpoint or watch N, or all of them
//   list [ADDRESS [COUNT]] (l)  the words from ADDRESS (default: around pc)
//   queue [P] (qu)      the addresses of a program's processes, in order
//   where (wh)          the next instruction and whose turn it is
//   pspace [P] (ps)     a program's P-space cells
//   set ADDRESS INSTRUCTION (e)  put an instruction into the core and go on
//   trace FILE (t)      also write every instruction run from now on to FILE
//   untrace (ut)        stop writing it
//   info (i)            processes, instructions left, breakpoints
//   map [FROM..TO] (m)  the core as a grid of owners and processes
//   help (h)            the commands
//   quit (q)            end the session
//
// A line of an instruction run (step_text.h) tells its step, program,
// processes afterwards, address, text and the words it wrote.

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler.h"
#include "failure.h"
#include "round_history.h"

struct DebugProgram {
  std::string name;
  std::vector<LabelEntry> labels;  // by instruction of the program
  std::uint32_t length = 0;
};

// Reads the instruction of a `set` command for the round's rules.
using InstructionReader = std::function<Result<Instruction>(std::string_view text)>;

struct DebugReply {
  std::vector<std::string> lines;
  bool failed = false;  // the command was refused; its line says why
  bool quit = false;
};

class Debugger {
 public:
  Debugger(RoundHistory& history, std::vector<DebugProgram> programs, bool rules94, InstructionReader readInstruction);

  // Runs one command line; an empty line repeats the last command.
  DebugReply run(std::string_view line);

  // A `continue` checks `stop` now and then, and stops when it is set.
  void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  // Colours the map's grid with terminal escapes.
  void setColour(bool colour) { colour_ = colour; }
  // Draws the map at every stop of a command that moves the round.
  void setMapOnStop(bool mapOnStop) { mapOnStop_ = mapOnStop; }

  // The names that a command line can start with, and the labels, for
  // completion.
  static const std::vector<std::string>& commandNames();
  std::vector<std::string> labelNames() const;

  // The line of the instruction run at step `step` (counting from 1).
  std::string stepLine(std::int32_t step);
  std::string stepJson(std::int32_t step);

 private:
  // The P-space store of step `step`, if it made one.
  const HistoryPSpaceWrite* pSpaceWriteAt(std::int32_t step) const;

  struct Stop {
    enum class Kind { Address, Death, Split, Opcode, Program, Watch };
    int number = 0;
    Kind kind = Kind::Address;
    std::uint32_t value = 0;  // the address, the opcode or the program
  };

  DebugReply execute(const std::string& command, const std::vector<std::string>& words);
  DebugReply stepForward(std::int64_t count);
  DebugReply continueRound();
  DebugReply moveBackTo(std::int32_t stepsDone);
  DebugReply addBreak(const std::vector<std::string>& words);
  DebugReply addWatch(const std::vector<std::string>& words);
  // What step `step` (0-based) did to the word at `address`: "read",
  // "written", "read and written", or "" when it did neither.
  std::string watchAccess(std::size_t step, std::uint32_t address) const;
  DebugReply remove(const std::vector<std::string>& words);
  DebugReply list(const std::vector<std::string>& words);
  DebugReply queue(int program);
  DebugReply where();
  DebugReply pSpace(int program);
  DebugReply setWord(const std::string& arguments);
  DebugReply startTrace(const std::vector<std::string>& words);
  DebugReply info();
  DebugReply map(const std::vector<std::string>& words);

  Result<std::uint32_t> address(std::string_view text) const;
  Result<int> programNumber(const std::vector<std::string>& words, std::size_t at) const;
  // The one program `command` names after its word (the
  // program of the next step when it names none), or why it is refused.
  Result<int> onlyProgram(const std::vector<std::string>& words, const std::string& command) const;
  std::optional<std::int64_t> nameValue(std::string_view name) const;
  std::string labelsAt(std::uint32_t address) const;
  std::string stopText(const Stop& stop) const;
  // What the stops found right after step `stepsDone`: the first that
  // holds, or none.
  const Stop* stopAfter(std::int32_t stepsDone);
  void moveForward(std::int32_t steps, DebugReply& reply, bool everyLine);
  void traceStep(std::int32_t step);
  void addMap(DebugReply& reply);
  void addEnd(DebugReply& reply) const;

  RoundHistory& history_;
  std::vector<DebugProgram> programs_;
  bool rules94_;
  InstructionReader readInstruction_;
  std::string lastLine_;
  std::vector<Stop> stops_;
  int nextStop_ = 1;
  const std::atomic<bool>* stop_ = nullptr;
  std::unique_ptr<std::ofstream> traceFile_;
  std::string tracePath_;
  bool colour_ = false;
  bool mapOnStop_ = false;
};
