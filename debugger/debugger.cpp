/*
 * Answers one command line at a time with the lines to print, by moving through a recorded round.
 * run() finds the command's long name and execute() hands it to its method, which reads the core,
 * queues and trace from history_ at the current step. Forward moves pass each instruction to
 * traceStep() for the trace file, while backward moves go straight to the wanted step. Breakpoints
 * and watches share the list stops_, which only continueRound() tests. Programs are numbered from
 * 0 inside and from 1 in text.
 */
#include "debugger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>
#include <cctype>
#include <charconv>
#include <map>
#include <sstream>

#include "address_expression.h"
#include "core_map.h"
#include "instruction_set.h"
#include "modular.h"
#include "word_text.h"

namespace {

// Every command by its long name, with its short form.
struct CommandName {
  // The long name is what execute() compares with, so the two spellings must agree.
  const char* name;
  const char* shortName;
  // May hold several lines parted by a newline; the help command puts the short form behind the
  // first of them.
  const char* help;
};

// commandNamed(), commandNames() and the help command all read this table, so its order is also
// the order in which help lists the commands.
constexpr CommandName kCommands[] = {
    {"step", "s", "step [N]            run N instructions (default 1)"},
    {"continue", "c", "continue            run to the next breakpoint, watch or the round's end"},
    {"back", "bk", "back [N]            go back N instructions (default 1)"},
    {"goto", "g", "goto STEP           go to the point after STEP instructions (0: the start)"},
    {"break", "b", "break ADDRESS       stop before an instruction at ADDRESS runs; also break death,\n"
                   "                    break spl, break opcode OP, break program P"},
    {"watch", "w", "watch ADDRESS       stop after an instruction reads or writes the word at ADDRESS"},
    {"delete", "d", "delete [N]          remove breakpoint or watch N, or all of them"},
    {"list", "l", "list [ADDRESS [N]]  N words from ADDRESS (default: 10 around pc)"},
    {"queue", "qu", "queue [P]           the addresses of Program #P's processes, in the order they run"},
    {"where", "wh", "where               the next instruction and whose turn it is"},
    {"pspace", "ps", "pspace [P]          Program #P's P-space cells"},
    {"set", "e", "set ADDRESS INSTR   put an instruction into the core, and play on from there"},
    {"trace", "t", "trace FILE          also write every instruction run from now on to FILE"},
    {"untrace", "ut", "untrace             stop writing the trace file"},
    {"info", "i", "info                processes, instructions left, breakpoints and watches"},
    {"map", "m", "map [FROM..TO]      the core as a grid: who wrote each word, where processes are"},
    {"help", "h", "help                this list"},
    {"quit", "q", "quit                end the session"},
};

// The casts matter: isspace is undefined for a negative char, which bytes above 127 can be.
std::string trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) {
    ++begin;
  }
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// The long name of a command given by either form.
std::optional<std::string> commandNamed(std::string_view word) {
  for (const CommandName& command : kCommands) {
    if (word == command.name || word == command.shortName) {
      return std::string(command.name);
    }
  }
  return std::nullopt;
}

DebugReply failure(std::string line) {
  DebugReply reply;
  reply.lines.push_back("error: " + std::move(line));
  reply.failed = true;
  return reply;
}

// A count of at least 1: "step 5", "back 2".
std::optional<std::int64_t> countOf(const std::vector<std::string>& words) {
  // A bare "step" or "back" means 1.
  if (words.size() < 2) {
    return 1;
  }
  std::int64_t value = 0;
  const std::string& text = words[1];
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the test of `end` is what turns
  // down "5x". Zero, negative and overflowing counts, and anything after the count, give nothing
  // as well.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || words.size() > 2) {
    return std::nullopt;
  }
  return value;
}

std::string programName(int program) { return "Program #" + std::to_string(program + 1); }

std::string processCount(std::uint32_t count) {
  return std::to_string(count) + (count == 1 ? " process" : " processes");
}

std::string stepCount(std::int64_t count) { return std::to_string(count) + (count == 1 ? " step" : " steps"); }

}  // namespace

// The history is held by reference and must outlive the debugger. The programs must be in the
// order of the history's own, since both are indexed by the same program number.
Debugger::Debugger(RoundHistory& history, std::vector<DebugProgram> programs, bool rules94,
                   InstructionReader readInstruction)
    : history_(history), programs_(std::move(programs)), rules94_(rules94),
      readInstruction_(std::move(readInstruction)) {}

// Built on the first call and kept for the rest of the run, so the reference stays valid.
const std::vector<std::string>& Debugger::commandNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const CommandName& command : kCommands) {
      all.emplace_back(command.name);
    }
    return all;
  }();
  return names;
}

// Names come without their program's number, and a label that both programs have appears twice.
std::vector<std::string> Debugger::labelNames() const {
  std::vector<std::string> names = {"pc"};
  for (const DebugProgram& program : programs_) {
    for (const LabelEntry& label : program.labels) {
      names.push_back(label.name);
    }
  }
  return names;
}

// The lookup behind every address expression. "pc" is tested first, so it hides a label of that
// name unless the program is given, as in "1.pc". The value is not yet reduced to the core size.
std::optional<std::int64_t> Debugger::nameValue(std::string_view name) const {
  if (name == "pc") {
    const std::int32_t now = history_.now();
    const Trace& trace = history_.trace();
    // Before the end, pc is the address of the instruction about to run, since steps[now] is the
    // step after the `now` steps already done.
    if (now < history_.steps()) {
      return trace.steps[static_cast<std::size_t>(now)].pc;
    }
    // At the end no instruction is due, so pc stays at the last one that ran; in a round without
    // steps it is the first program's start address.
    return now > 0 ? trace.steps[static_cast<std::size_t>(now - 1)].pc : trace.starts[0];
  }
  // The first warrior that has the label, or the one that "P.label" names.
  std::optional<std::string> only;
  // The part before the dot is compared as text with "1", "2" and so on, so "02.bomb" finds
  // nothing.
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
    only = std::string(name.substr(0, dot));
    name.remove_prefix(dot + 1);
  }
  for (std::size_t p = 0; p < programs_.size(); ++p) {
    if (only && *only != std::to_string(p + 1)) {
      continue;
    }
    for (const LabelEntry& label : programs_[p].labels) {
      if (label.name == name) {
        // A label counts from its program's load address: instruction 20 of a program loaded at
        // 7990 gives 8010, which address() turns into 10 in a core of 8000.
        return std::int64_t{history_.setup().load[p]} + label.instruction;
      }
    }
  }
  return std::nullopt;
}

// Evaluates the text with this round's names and brings the result into the core, so that callers
// may use it as an index. A fault in the expression is passed on unchanged.
Result<std::uint32_t> Debugger::address(std::string_view text) const {
  const Result<std::int64_t> value =
      evaluateAddress(text, [this](std::string_view name) { return nameValue(name); });
  if (!value.ok()) {
    return value.failure();
  }
  return residue(value.value(), history_.coreSize());
}

// The reverse of nameValue(): every label of any program that falls on `address`, parted by
// commas, or an empty text. The sum is reduced first, because a program loaded near the end of the
// core continues at address 0.
std::string Debugger::labelsAt(std::uint32_t address) const {
  std::string text;
  for (std::size_t p = 0; p < programs_.size(); ++p) {
    for (const LabelEntry& label : programs_[p].labels) {
      if (residue(std::uint64_t{history_.setup().load[p]} + label.instruction, history_.coreSize()) == address) {
        text += (text.empty() ? "" : ", ") + label.name;
      }
    }
  }
  return text;
}

// For commands that take at most one program. The failure line gets the command's name in front
// here, so callers pass it on as it is.
Result<int> Debugger::onlyProgram(const std::vector<std::string>& words, const std::string& command) const {
  Result<int> program = programNumber(words, 1);
  if (!program.ok() || words.size() > 2) {
    std::string line = command;
    line += ": ";
    line += program.ok() ? "give one program" : program.failure().lines[0];
    return Failure{{line}};
  }
  return program;
}

// Reads words[at] as a program and returns its index from 0. When the word is missing, it takes
// the program whose turn is next, or the first program once the round has ended.
Result<int> Debugger::programNumber(const std::vector<std::string>& words, std::size_t at) const {
  if (words.size() <= at) {
    const std::int32_t now = history_.now();
    if (now < history_.steps()) {
      return static_cast<int>(history_.trace().steps[static_cast<std::size_t>(now)].program);
    }
    return 0;
  }
  const std::string& text = words[at];
  // "#2" is accepted as well as "2", since the debugger's own output writes programs that way.
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 1 ||
      value > history_.programCount()) {
    return Failure{{"'" + text + "' is not a program: give 1" +
                    (history_.programCount() > 1 ? " or " + std::to_string(history_.programCount()) : "")}};
  }
  return value - 1;
}

// The binary search needs the stores in ascending order of step. Returns null when this step
// stored nothing; otherwise the pointer leads into the history's own list.
const HistoryPSpaceWrite* Debugger::pSpaceWriteAt(std::int32_t step) const {
  const std::vector<HistoryPSpaceWrite>& stores = history_.pSpaceWrites();
  const auto store = std::lower_bound(stores.begin(), stores.end(), step,
                                      [](const HistoryPSpaceWrite& write, std::int32_t s) { return write.step < s; });
  return store != stores.end() && store->step == step ? &*store : nullptr;
}

// Describes an executed step, counted from 1 up to steps(): its number, program, process count,
// address and instruction, then what it wrote. Step 5 by the second program, left with 1 process,
// at 4000 starts "5 #2 1 4000 ".
std::string Debugger::stepLine(std::int32_t step) {
  const std::int32_t keep = history_.now();
  // The instruction has to be read from the core as it was before the step, because the step
  // itself or a later one may have overwritten that word.
  history_.moveTo(step - 1);
  const Trace& trace = history_.trace();
  const auto index = static_cast<std::size_t>(step - 1);
  const TraceStep& record = trace.steps[index];
  const std::uint32_t coreSize = history_.coreSize();
  std::string line = std::to_string(step) + " #" + std::to_string(record.program + 1) + " " +
                     std::to_string(record.processes) + " " + std::to_string(record.pc) + " " +
                     wordText(history_.core()[record.pc], coreSize, rules94_);
  for (std::size_t w = record.firstWrite; w < trace.writeEnd(index); ++w) {
    line += " => " + std::to_string(trace.writes[w].address) + " " + wordText(trace.writes[w].word, coreSize, rules94_);
  }
  if (const HistoryPSpaceWrite* store = pSpaceWriteAt(step)) {
    line += " => pspace " + std::to_string(store->index) + " " + std::to_string(store->value);
  }
  // Puts the history back, so callers can ask for any step's line without losing their place.
  history_.moveTo(keep);
  return line;
}

// The same record as stepLine(), as one JSON object, with the raw low and high parts of each
// written word beside its text. The "pspace" key is present only when the step stored there,
// whereas "writes" is always an array, possibly empty.
std::string Debugger::stepJson(std::int32_t step) {
  const std::int32_t keep = history_.now();
  history_.moveTo(step - 1);
  const Trace& trace = history_.trace();
  const auto index = static_cast<std::size_t>(step - 1);
  const TraceStep& record = trace.steps[index];
  const std::uint32_t coreSize = history_.coreSize();
  // Copied while the history stands before the step; the later move back changes what core()
  // shows.
  const Instruction executed = history_.core()[record.pc];
  nlohmann::ordered_json line;
  line["step"] = step;
  line["program"] = record.program + 1;
  line["processes"] = record.processes;
  line["pc"] = record.pc;
  line["word"] = wordText(executed, coreSize, rules94_);
  line["writes"] = nlohmann::ordered_json::array();
  for (std::size_t w = record.firstWrite; w < trace.writeEnd(index); ++w) {
    const TraceWrite& write = trace.writes[w];
    line["writes"].push_back({{"address", write.address},
                              {"word", wordText(write.word, coreSize, rules94_)},
                              {"low", write.word.low},
                              {"high", write.word.high}});
  }
  if (const HistoryPSpaceWrite* store = pSpaceWriteAt(step)) {
    line["pspace"] = {{"index", store->index}, {"value", store->value}};
  }
  history_.moveTo(keep);
  return line.dump();
}

// An empty line runs the previous one again, and does nothing when there is none. From here on the
// line has at least one word, so words[0] exists.
DebugReply Debugger::run(std::string_view text) {
  std::string line = trim(text);
  if (line.empty()) {
    line = lastLine_;
    if (line.empty()) {
      return {};
    }
  }
  // Remembered before it is checked, so an empty line also repeats a command that failed.
  lastLine_ = line;
  const std::vector<std::string> words = splitWords(line);
  const std::optional<std::string> command = commandNamed(words[0]);
  if (!command) {
    return failure("unknown command '" + words[0] + "' (help lists the commands)");
  }
  if (*command == "set") {
    // The instruction keeps its own spacing.
    const std::size_t after = line.find_first_of(" \t");
    return setWord(after == std::string::npos ? "" : trim(line.substr(after)));
  }
  return execute(*command, words);
}

// Expects a long name from commandNamed(). Short commands are answered here; the others check
// their own words.
DebugReply Debugger::execute(const std::string& command, const std::vector<std::string>& words) {
  if (command == "step" || command == "back") {
    const std::optional<std::int64_t> count = countOf(words);
    if (!count) {
      return failure(command + ": '" + words[1] + "' is not a count from 1 on");
    }
    if (command == "step") {
      return stepForward(*count);
    }
    // Going back further than the start ends at the start: "back 50" after 20 steps gives max(0,
    // -30) = 0. The maximum is taken in 64 bits, before the cast to 32.
    return moveBackTo(static_cast<std::int32_t>(std::max<std::int64_t>(0, history_.now() - *count)));
  }
  if (command == "continue") {
    return continueRound();
  }
  if (command == "goto") {
    // -1 stands for every unusable target, whether missing, malformed or followed by more words,
    // so that one test below catches them together with negative numbers.
    std::int64_t target = -1;
    if (words.size() == 2) {
      const std::string& text = words[1];
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), target);
      if (error != std::errc() || end != text.data() + text.size()) {
        target = -1;
      }
    }
    if (target < 0) {
      return failure("goto: give the step to go to, a number from 0");
    }
    if (target > history_.steps()) {
      return failure("goto: step " + std::to_string(target) + " is past the end of the round, which has " +
                     stepCount(history_.steps()));
    }
    // The target is now known to lie in 0 ... steps(), so it fits 32 bits.
    const auto stepsDone = static_cast<std::int32_t>(target);
    // Going forward passes through every step in between, so that a trace file gets them all,
    // although the reply shows only the last one.
    if (stepsDone >= history_.now()) {
      DebugReply reply;
      moveForward(stepsDone - history_.now(), reply, false);
      addMap(reply);
      return reply;
    }
    return moveBackTo(stepsDone);
  }
  if (command == "break") {
    return addBreak(words);
  }
  if (command == "watch") {
    return addWatch(words);
  }
  if (command == "delete") {
    return remove(words);
  }
  if (command == "list") {
    return list(words);
  }
  if (command == "queue" || command == "pspace") {
    const Result<int> program = onlyProgram(words, command);
    if (!program.ok()) {
      return failure(program.failure().lines[0]);
    }
    return command == "queue" ? queue(program.value()) : pSpace(program.value());
  }
  if (command == "where") {
    return where();
  }
  if (command == "trace") {
    return startTrace(words);
  }
  if (command == "untrace") {
    if (!traceFile_) {
      return failure("untrace: no trace file is being written");
    }
    // Destroying the stream writes out what it still buffers and closes the file.
    traceFile_.reset();
    DebugReply reply;
    reply.lines.push_back("Stopped writing " + tracePath_ + ".");
    return reply;
  }
  if (command == "info") {
    return info();
  }
  if (command == "map") {
    return map(words);
  }
  if (command == "help") {
    DebugReply reply;
    reply.lines.push_back("Commands (short forms in brackets); an empty line repeats the last one:");
    for (const CommandName& entry : kCommands) {
      std::istringstream help(entry.help);
      bool first = true;
      for (std::string line; std::getline(help, line); first = false) {
        reply.lines.push_back("  " + line + (first ? "  (" + std::string(entry.shortName) + ")" : ""));
      }
    }
    reply.lines.push_back("An ADDRESS is a number, a label of either warrior, pc, or a sum of them such as pc+2.");
    return reply;
  }
  // What remains is "quit". A command added to the table therefore needs its own branch above, or
  // it would end the session.
  DebugReply reply;
  reply.quit = true;
  return reply;
}

// To be called for each step that is run forwards, before the history moves past it. Steps that
// are run again after going back are written to the file again.
void Debugger::traceStep(std::int32_t step) {
  if (traceFile_) {
    *traceFile_ << stepLine(step) << '\n';
  }
}

// Runs up to `steps` steps, stopping at the round's end, and ignores breakpoints and watches. With
// `everyLine` each step gets a line in the reply, otherwise only the last one does.
void Debugger::moveForward(std::int32_t steps, DebugReply& reply, bool everyLine) {
  const std::int32_t end = std::min(history_.steps(), history_.now() + steps);
  while (history_.now() < end) {
    const std::int32_t step = history_.now() + 1;
    if (everyLine || step == end) {
      reply.lines.push_back(stepLine(step));
    }
    traceStep(step);
    history_.moveTo(step);
  }
  // With 0 steps, as when goto names the current step, the reply gets neither a step line nor the
  // outcome.
  if (history_.now() == history_.steps() && steps > 0) {
    addEnd(reply);
  }
}

DebugReply Debugger::stepForward(std::int64_t count) {
  if (history_.now() == history_.steps()) {
    return failure("step: the round has ended (back or goto moves into it again)");
  }
  DebugReply reply;
  // Cutting the count to the round's length first makes the cast fit: "step 5000000000" becomes at
  // most steps(), and moveForward() cuts it again to the steps left.
  moveForward(static_cast<std::int32_t>(std::min<std::int64_t>(count, history_.steps())), reply, true);
  addMap(reply);
  return reply;
}

// Shows the last instruction that ran before the new position, not the one due next. At step 0
// there is none, so a fixed line takes its place.
DebugReply Debugger::moveBackTo(std::int32_t stepsDone) {
  history_.moveTo(stepsDone);
  DebugReply reply;
  if (stepsDone == 0) {
    reply.lines.push_back("At the start of the round.");
  } else {
    reply.lines.push_back(stepLine(stepsDone));
  }
  addMap(reply);
  return reply;
}

// The first entry of stops_ that applies once `stepsDone` steps have run, or null. The history
// must already stand there, and `stepsDone` must be at least 1. Address, opcode and program stops
// look at the step to come, the other kinds at the step just done. The pointer is good only until
// stops_ changes.
const Debugger::Stop* Debugger::stopAfter(std::int32_t stepsDone) {
  const Trace& trace = history_.trace();
  const auto done = static_cast<std::size_t>(stepsDone);
  const TraceStep& last = trace.steps[done - 1];
  // Null after the last step, when nothing is left to break before; a watch, death or split can
  // still stop there.
  const TraceStep* next = done < trace.steps.size() ? &trace.steps[done] : nullptr;
  for (const Stop& stop : stops_) {
    switch (stop.kind) {
      case Stop::Kind::Address:
        if (next != nullptr && next->pc == stop.value) {
          return &stop;
        }
        break;
      case Stop::Kind::Opcode:
        // The opcode is read from the core as it is now, since the word at that address may have
        // changed since loading.
        if (next != nullptr && static_cast<std::uint32_t>(history_.core()[next->pc].opcode()) == stop.value) {
          return &stop;
        }
        break;
      case Stop::Kind::Program:
        if (next != nullptr && next->program == stop.value) {
          return &stop;
        }
        break;
      case Stop::Kind::Watch:
        if (!watchAccess(done - 1, stop.value).empty()) {
          return &stop;
        }
        break;
      case Stop::Kind::Death:
      case Stop::Kind::Split: {
        // The program's processes before this step: after its last one.
        std::uint32_t before = 1;
        // Steps of the other program are passed over, because each record counts its own program's
        // processes. If this program's previous record says 3, a count of 2 now is a death and 4
        // is a split. Without an earlier record the program had its one starting process.
        for (std::size_t i = done - 1; i-- > 0;) {
          if (trace.steps[i].program == last.program) {
            before = trace.steps[i].processes;
            break;
          }
        }
        if (stop.kind == Stop::Kind::Death ? last.processes < before : last.processes > before) {
          return &stop;
        }
        break;
      }
    }
  }
  return nullptr;
}

// Runs one step before testing any stop, so continuing from a breakpoint moves off it instead of
// stopping there again.
DebugReply Debugger::continueRound() {
  if (history_.now() == history_.steps()) {
    return failure("continue: the round has ended (back or goto moves into it again)");
  }
  DebugReply reply;
  // The stop flag is looked at once in 65536 steps, which keeps the check out of nearly every pass
  // of the loop.
  constexpr std::int32_t kStopCheck = 1 << 16;
  while (history_.now() < history_.steps()) {
    const std::int32_t step = history_.now() + 1;
    // Checked before the step is run: at step 65536 the history still stands after 65535 steps,
    // which is the step whose line is shown.
    if (stop_ != nullptr && step % kStopCheck == 0 && stop_->load()) {
      reply.lines.push_back(stepLine(history_.now()));
      reply.lines.push_back("Interrupted.");
      return reply;
    }
    // The trace line is written first, as in moveForward(), so the step that triggers a stop is in
    // the file too.
    traceStep(step);
    history_.moveTo(step);
    // Without stops the search in stopAfter() is skipped for the whole run.
    if (stops_.empty()) {
      continue;
    }
    if (const Stop* stop = stopAfter(step)) {
      reply.lines.push_back(stepLine(step));
      reply.lines.push_back(stopText(*stop));
      if (history_.now() == history_.steps()) {
        addEnd(reply);
      }
      addMap(reply);
      return reply;
    }
  }
  // No stop applied up to the end. At least one step has run, so steps() is a valid step number
  // for stepLine().
  reply.lines.push_back(stepLine(history_.steps()));
  addEnd(reply);
  addMap(reply);
  return reply;
}

void Debugger::addEnd(DebugReply& reply) const {
  reply.lines.push_back("The round ended after " + stepCount(history_.steps()) + ".");
  for (const std::string& line : history_.outcome()) {
    reply.lines.push_back(line);
  }
}

// Tells how one step touched the word at `address`, or gives an empty text if it did not. `step`
// is an index from 0, unlike the step numbers shown to the user. stopAfter() uses the empty text
// as its "no", and stopText() prints the others.
std::string Debugger::watchAccess(std::size_t step, std::uint32_t address) const {
  const Trace& trace = history_.trace();
  const std::span<const std::uint32_t> reads = history_.readsOf(step);
  const bool read = std::find(reads.begin(), reads.end(), address) != reads.end();
  bool written = false;
  for (std::size_t w = trace.steps[step].firstWrite; w < trace.writeEnd(step); ++w) {
    written = written || trace.writes[w].address == address;
  }
  if (read && written) {
    return "read and written";
  }
  return read ? "read" : written ? "written" : "";
}

// To be called right after stopAfter() returned `stop`, before the history moves. That is what
// makes the indexes below valid: steps[now] exists for the kinds that stop before an instruction,
// and steps[now - 1] for the kinds that stop after one.
std::string Debugger::stopText(const Stop& stop) const {
  const std::string number = std::to_string(stop.number);
  const Trace& trace = history_.trace();
  const auto now = static_cast<std::size_t>(history_.now());
  switch (stop.kind) {
    case Stop::Kind::Address: {
      const std::string labels = labelsAt(stop.value);
      return "Breakpoint " + number + ": " + programName(trace.steps[now].program) + " runs " +
             std::to_string(stop.value) + (labels.empty() ? "" : " (" + labels + ")") + " next.";
    }
    case Stop::Kind::Opcode:
      // The stop's value is the opcode's number and indexes the table directly, so kOpcodes must
      // be in the order of those numbers.
      return "Breakpoint " + number + ": " + programName(trace.steps[now].program) + " runs " +
             std::string(instruction_set::kOpcodes[stop.value].name) + " at " + std::to_string(trace.steps[now].pc) +
             " next.";
    case Stop::Kind::Program:
      return "Breakpoint " + number + ": " + programName(static_cast<int>(stop.value)) + " moves next, at " +
             std::to_string(trace.steps[now].pc) + ".";
    case Stop::Kind::Watch:
      return "Watch " + number + ": " + std::to_string(stop.value) + " was " + watchAccess(now - 1, stop.value) + ".";
    case Stop::Kind::Death: {
      const TraceStep& last = trace.steps[now - 1];
      // A count of 0 means that this program has no process left, which deserves its own wording.
      if (last.processes == 0) {
        return "Breakpoint " + number + ": the last process of " + programName(last.program) + " ended at " +
               std::to_string(last.pc) + ".";
      }
      return "Breakpoint " + number + ": a process of " + programName(last.program) + " ended at " +
             std::to_string(last.pc) + "; " + processCount(last.processes) + " left.";
    }
    case Stop::Kind::Split: {
      const TraceStep& last = trace.steps[now - 1];
      return "Breakpoint " + number + ": " + programName(last.program) + " added a process at " +
             std::to_string(last.pc) + "; " + processCount(last.processes) + " now.";
    }
  }
  return {};
}

// The keywords are tested before the address, so a label called "death" is reached as "(death)".
// Every fault returns before the stop is stored.
DebugReply Debugger::addBreak(const std::vector<std::string>& words) {
  if (words.size() < 2) {
    return failure("break: give an ADDRESS, death, spl, opcode OP or program P");
  }
  Stop stop;
  // The number is used up only when the stop is stored below, so a rejected command leaves no gap
  // in the numbering.
  stop.number = nextStop_;
  std::string what;
  if (words[1] == "death" || words[1] == "spl") {
    if (words.size() > 2) {
      return failure("break " + words[1] + " takes nothing after it");
    }
    stop.kind = words[1] == "death" ? Stop::Kind::Death : Stop::Kind::Split;
    what = words[1] == "death" ? "when a process ends" : "when a process is added";
  } else if (words[1] == "opcode") {
    if (words.size() != 3) {
      return failure("break opcode: give one opcode, such as SPL");
    }
    const std::optional<Opcode> opcode = instruction_set::opcodeNamed(words[2]);
    // A name may be known and still not belong to the rules of this round, so both lookups must
    // succeed.
    if (!opcode || !instruction_set::opcodeName(*opcode, rules94_ ? Rules::icws94 : Rules::zunak)) {
      return failure("break opcode: '" + words[2] + "' is not an opcode of these rules");
    }
    stop.kind = Stop::Kind::Opcode;
    stop.value = static_cast<std::uint32_t>(*opcode);
    what = "before " + std::string(instruction_set::kOpcodes[stop.value].name) + " runs";
  } else if (words[1] == "program") {
    if (words.size() != 3) {
      return failure("break program: give one program, 1 or 2");
    }
    // The word is known to be there, so the default of the program next to move does not come into
    // play.
    const Result<int> program = programNumber(words, 2);
    if (!program.ok()) {
      return failure("break program: " + program.failure().lines[0]);
    }
    stop.kind = Stop::Kind::Program;
    stop.value = static_cast<std::uint32_t>(program.value());
    what = "before " + programName(program.value()) + " moves";
  } else {
    std::string text;
    // Joins the words again, so that an expression may be typed with blanks: "break bomb + 2" is
    // read as "bomb+2".
    for (std::size_t i = 1; i < words.size(); ++i) {
      text += words[i];
    }
    const Result<std::uint32_t> at = address(text);
    if (!at.ok()) {
      return failure("break: " + at.failure().lines[0]);
    }
    stop.kind = Stop::Kind::Address;
    stop.value = at.value();
    const std::string labels = labelsAt(stop.value);
    what = "at " + std::to_string(stop.value) + (labels.empty() ? "" : " (" + labels + ")");
  }
  stops_.push_back(stop);
  ++nextStop_;
  DebugReply reply;
  reply.lines.push_back("Breakpoint " + std::to_string(stop.number) + " " + what + ".");
  return reply;
}

// Takes an address with blanks, as break does, and draws its number from the same counter, so that
// delete needs only a number to tell them apart.
DebugReply Debugger::addWatch(const std::vector<std::string>& words) {
  if (words.size() < 2) {
    return failure("watch: give an ADDRESS");
  }
  std::string text;
  for (std::size_t i = 1; i < words.size(); ++i) {
    text += words[i];
  }
  const Result<std::uint32_t> at = address(text);
  if (!at.ok()) {
    return failure("watch: " + at.failure().lines[0]);
  }
  Stop stop;
  stop.number = nextStop_++;
  stop.kind = Stop::Kind::Watch;
  stop.value = at.value();
  stops_.push_back(stop);
  const std::string labels = labelsAt(stop.value);
  DebugReply reply;
  reply.lines.push_back("Watch " + std::to_string(stop.number) + " on " + std::to_string(stop.value) +
                        (labels.empty() ? "" : " (" + labels + ")") + ".");
  return reply;
}

// Without a number everything goes. The counter nextStop_ is left alone in either case, so a
// removed number is not given out again.
DebugReply Debugger::remove(const std::vector<std::string>& words) {
  DebugReply reply;
  if (words.size() == 1) {
    stops_.clear();
    reply.lines.push_back("Removed every breakpoint and watch.");
    return reply;
  }
  int number = 0;
  const std::string& text = words[1];
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  const auto found = std::find_if(stops_.begin(), stops_.end(), [&](const Stop& stop) { return stop.number == number; });
  // The whole word must be the number, so "2x" removes nothing even when there is a stop 2.
  if (error != std::errc() || end != text.data() + text.size() || words.size() > 2 || found == stops_.end()) {
    return failure("delete: there is no breakpoint or watch '" + text + "'");
  }
  stops_.erase(found);
  reply.lines.push_back("Removed " + text + ".");
  return reply;
}

// Each line holds the address and its instruction, then, where there is something to tell, the
// labels, who last wrote the word and when, and the processes waiting there. The address must be
// typed without blanks, because the next word is the count.
DebugReply Debugger::list(const std::vector<std::string>& words) {
  const std::uint32_t coreSize = history_.coreSize();
  std::uint32_t from = 0;
  std::int64_t count = 10;
  const std::optional<std::int64_t> pc = nameValue("pc");
  if (words.size() >= 2) {
    const Result<std::uint32_t> at = address(words[1]);
    if (!at.ok()) {
      return failure("list: " + at.failure().lines[0]);
    }
    from = at.value();
  } else {
    // Begins three words before pc, going round the core if need be: with pc at 1 in a core of
    // 8000, the list starts at 7998 and pc is on the fourth line.
    from = residue(*pc - 3, coreSize);
  }
  if (words.size() >= 3) {
    const std::string& text = words[2];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 1 || words.size() > 3) {
      return failure("list: '" + text + "' is not a count from 1 on");
    }
  }
  // A larger count would show the same words twice.
  count = std::min<std::int64_t>(count, coreSize);
  // Where each program's processes stand now.
  std::vector<std::map<std::uint32_t, std::uint32_t>> standing(static_cast<std::size_t>(history_.programCount()));
  // Left empty at the round's end, where pc is the address of the last instruction run and must
  // not be marked as the next one.
  std::optional<int> mover;
  if (history_.now() < history_.steps()) {
    mover = history_.trace().steps[static_cast<std::size_t>(history_.now())].program;
  }
  for (int p = 0; p < history_.programCount(); ++p) {
    for (const std::uint32_t entry : history_.queue(p)) {
      // Counts the processes per address, since several of one program may wait on the same word;
      // three of them show as "#1x3".
      ++standing[static_cast<std::size_t>(p)][entry];
    }
  }
  const std::size_t width = std::to_string(coreSize - 1).size();
  DebugReply reply;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint32_t at = residue(std::uint64_t{from} + static_cast<std::uint64_t>(i), coreSize);
    const bool isNext = mover && static_cast<std::int64_t>(at) == *pc;
    std::string number = std::to_string(at);
    std::string line = (isNext ? "=> " : "   ") + std::string(width - number.size(), ' ') + number + "  " +
                       wordText(history_.core()[at], coreSize, rules94_);
    const std::string labels = labelsAt(at);
    if (!labels.empty()) {
      line += "  " + labels + ":";
    }
    const std::uint8_t writer = history_.writer()[at];
    if (writer == RoundHistory::kByHand) {
      line += "  set at " + std::to_string(history_.writtenAt()[at]);
    } else if (writer != RoundHistory::kNobody) {
      // Step 0 means that the word dates from loading the program, not from an instruction.
      const std::int32_t when = history_.writtenAt()[at];
      line += "  #" + std::to_string(writer + 1) + (when == 0 ? " loaded" : " at " + std::to_string(when));
    }
    std::string here;
    for (std::size_t p = 0; p < standing.size(); ++p) {
      const auto found = standing[p].find(at);
      if (found != standing[p].end()) {
        here += " #";
        here += std::to_string(p + 1);
        if (found->second > 1) {
          here += 'x';
          here += std::to_string(found->second);
        }
      }
    }
    if (!here.empty()) {
      line += "  procs" + here;
    }
    reply.lines.push_back(line);
  }
  return reply;
}

// Shows the entries in the order in which the history returns them. An address appears once for
// each process waiting there, and the colon is left out when the queue is empty.
DebugReply Debugger::queue(int program) {
  const std::vector<std::uint32_t> entries = history_.queue(program);
  DebugReply reply;
  std::string line = programName(program) + ": " + processCount(static_cast<std::uint32_t>(entries.size()));
  if (!entries.empty()) {
    line += ":";
  }
  for (const std::uint32_t entry : entries) {
    line += ' ';
    line += std::to_string(entry);
  }
  reply.lines.push_back(line);
  return reply;
}

// At the end of the round there is no next instruction, so the outcome is shown instead. Otherwise
// the step number is now + 1, because `now` counts the steps already done.
DebugReply Debugger::where() {
  DebugReply reply;
  const std::int32_t now = history_.now();
  if (now == history_.steps()) {
    addEnd(reply);
    return reply;
  }
  const TraceStep& next = history_.trace().steps[static_cast<std::size_t>(now)];
  const std::string labels = labelsAt(next.pc);
  reply.lines.push_back("Step " + std::to_string(now + 1) + " is " + programName(next.program) + "'s (" +
                        processCount(history_.processes(next.program)) + "): " + std::to_string(next.pc) + " " +
                        wordText(history_.core()[next.pc], history_.coreSize(), rules94_) +
                        (labels.empty() ? "" : "  " + labels + ":"));
  return reply;
}

// Cell 0 is always written out; of the others only those that are not 0, the rest being counted.
// Cells 3, 0, 5, 0 give "4 cells: 0=3 2=5 (the other 2 hold 0)".
DebugReply Debugger::pSpace(int program) {
  const std::vector<std::uint32_t> cells = history_.pSpace(program);
  DebugReply reply;
  if (cells.empty()) {
    reply.lines.push_back(programName(program) + " has no P-space under these rules.");
    return reply;
  }
  std::string line = programName(program) + "'s P-space, " + std::to_string(cells.size()) +
                     " cells: 0=" + std::to_string(cells[0]);
  std::size_t zero = 0;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    if (cells[i] != 0) {
      line += " " + std::to_string(i) + "=" + std::to_string(cells[i]);
    } else {
      ++zero;
    }
  }
  reply.lines.push_back(line + (zero > 0 ? " (the other " + std::to_string(zero) + " hold 0)" : ""));
  return reply;
}

// The address is the text up to the first blank, so unlike in break and watch it cannot contain
// any. What follows goes to readInstruction_ as one piece.
DebugReply Debugger::setWord(const std::string& arguments) {
  const std::size_t space = arguments.find_first_of(" \t");
  if (arguments.empty() || space == std::string::npos) {
    return failure("set: give an ADDRESS and an instruction, such as set 10 DAT 0, 0");
  }
  const Result<std::uint32_t> at = address(arguments.substr(0, space));
  if (!at.ok()) {
    return failure("set: " + at.failure().lines[0]);
  }
  const Result<Instruction> word = readInstruction_(trim(arguments.substr(space)));
  if (!word.ok()) {
    return failure("set: " + word.failure().lines[0]);
  }
  // Both arguments have been checked by now, so a faulty command leaves the round as it was. The
  // reply is made after the edit, because steps() may then differ.
  history_.edit(at.value(), word.value());
  DebugReply reply;
  reply.lines.push_back("Set " + std::to_string(at.value()) + " to " +
                        wordText(word.value(), history_.coreSize(), rules94_) + " after step " +
                        std::to_string(history_.now()) + "; the round now runs " + stepCount(history_.steps()) +
                        ".");
  return reply;
}

DebugReply Debugger::startTrace(const std::vector<std::string>& words) {
  if (words.size() != 2) {
    return failure("trace: give one FILE");
  }
  // Opened apart from the current trace file, so that a failure here leaves that trace running. An
  // existing file is emptied.
  auto file = std::make_unique<std::ofstream>(words[1], std::ios::binary | std::ios::trunc);
  if (!*file) {
    return failure("trace: " + words[1] + " cannot be written");
  }
  traceFile_ = std::move(file);
  tracePath_ = words[1];
  DebugReply reply;
  reply.lines.push_back("Writing every instruction run to " + tracePath_ + ".");
  return reply;
}

// Gives the position, then one line per program, then the stops in the order they were set, with
// the numbers that delete takes.
DebugReply Debugger::info() {
  DebugReply reply;
  const std::int32_t now = history_.now();
  // Each step uses up one instruction of the budget, whichever program runs it.
  reply.lines.push_back("Step " + std::to_string(now) + " of the round's " + std::to_string(history_.steps()) +
                        "; " + std::to_string(history_.budget() - now) + " of the budget of " +
                        std::to_string(history_.budget()) + " instructions left.");
  for (int p = 0; p < history_.programCount(); ++p) {
    reply.lines.push_back(programName(p) + " (" + programs_[static_cast<std::size_t>(p)].name + "), loaded at " +
                          std::to_string(history_.setup().load[static_cast<std::size_t>(p)]) + ": " +
                          processCount(history_.processes(p)) + ".");
  }
  for (const Stop& stop : stops_) {
    std::string line = std::to_string(stop.number) + ": ";
    switch (stop.kind) {
      case Stop::Kind::Address:
        line += "break at " + std::to_string(stop.value);
        break;
      case Stop::Kind::Opcode:
        line += "break opcode " + std::string(instruction_set::kOpcodes[stop.value].name);
        break;
      case Stop::Kind::Program:
        // The value holds the program's index from 0, so it is raised by one for display.
        line += "break program " + std::to_string(stop.value + 1);
        break;
      case Stop::Kind::Watch:
        line += "watch " + std::to_string(stop.value);
        break;
      case Stop::Kind::Death:
        line += "break death";
        break;
      case Stop::Kind::Split:
        line += "break spl";
        break;
    }
    reply.lines.push_back(line);
  }
  return reply;
}

// FROM..TO has to be one word, with an expression on either side. FROM may be the larger address,
// in which case the map goes round the end of the core. Without a range the whole core is shown.
DebugReply Debugger::map(const std::vector<std::string>& words) {
  const std::uint32_t coreSize = history_.coreSize();
  std::uint32_t from = 0;
  std::uint32_t to = coreSize - 1;
  if (words.size() == 2) {
    const std::size_t dots = words[1].find("..");
    if (dots == std::string::npos) {
      return failure("map: give the words to show as FROM..TO");
    }
    const Result<std::uint32_t> first = address(words[1].substr(0, dots));
    const Result<std::uint32_t> last = address(words[1].substr(dots + 2));
    if (!first.ok() || !last.ok()) {
      // When both addresses are faulty, the first one is reported.
      return failure("map: " + (first.ok() ? last : first).failure().lines[0]);
    }
    from = first.value();
    to = last.value();
  } else if (words.size() > 2) {
    return failure("map: give the words to show as FROM..TO");
  }
  // The view passed to drawCoreMap() only refers to these lists, so they are kept in a local until
  // the drawing is done.
  std::vector<std::vector<std::uint32_t>> queues;
  for (int p = 0; p < history_.programCount(); ++p) {
    queues.push_back(history_.queue(p));
  }
  DebugReply reply;
  reply.lines = drawCoreMap({history_.core().size(), history_.writer(), queues, from, to, colour_});
  return reply;
}

// Called last by the commands that move through the round, so that the map shows the position they
// ended at.
void Debugger::addMap(DebugReply& reply) {
  if (!mapOnStop_) {
    return;
  }
  const DebugReply drawn = map({"map"});
  reply.lines.insert(reply.lines.end(), drawn.lines.begin(), drawn.lines.end());
}
