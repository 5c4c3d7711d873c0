// Zundbg: a debugger for RedCode warriors. Plays one round as Zuntour,
// Zunwatch and Zunhill play it, then takes commands: on a terminal with line
// editing, history and completion; from a file or a pipe as a script, whose
// output is the same on every run. --trace writes the whole round's trace
// instead.

#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assembler.h"
#include "cli_tool.h"
#include "debugger.h"
#include "file_io.h"
#include "pending_output.h"
#include "reporter.h"
#include "round_choice.h"
#include "round_history.h"
#include "version.h"
#include "warrior.h"

namespace {

constexpr std::string_view kTool = "Zundbg";

constexpr const char* kUsage =
    "Usage: Zundbg [OPTIONS] WARRIOR [WARRIOR] [--seed N [--round K] | --at ADDRESS[,ADDRESS]]\n"
    "              [--core-size N] [--commands FILE] [--trace FILE [--trace-json]] [--map]\n"
    "       Zundbg --hill NAME [OPTIONS] WARRIOR [WARRIOR] [--seed N] [--round K]\n"
    "              [--placement-seed R | --at ADDRESS] [-D NAME=VALUE]... [--hill-arithmetic]\n";

// An empty commands or trace string means that the option was not given; debugRound and the checks
// in parseOptions test for that.
struct Options {
  std::string commands;
  std::string trace;
  bool traceJson = false;
  bool map = false;
  RoundOptions round;
};

CommandLine<Options> parseOptions(int argc, char** argv) {
  CommandLine<Options> line;
  Options& options = line.options;
  CLI::App app("Plays one round of RedCode warriors step by step, forwards and backwards.", std::string(kTool));
  setUsage(app, kUsage);
  addVersionFlag(app);
  addRoundOptions(app, options.round);
  app.add_option("--commands", options.commands, "Run the commands of FILE as a script, then end");
  // The option is kept because --trace-json needs it: the parser refuses that flag when --trace is
  // absent.
  auto* trace = app.add_option("--trace", options.trace, "Write the round's trace to FILE, one line a step, and end");
  app.add_flag("--trace-json", options.traceJson, "With --trace: one JSON object a line")->needs(trace);
  app.add_flag("--map", options.map, "Draw the map of the core at every stop");
  app.footer(
      "The commands step the round forwards and back and stop at breakpoints and watches (the command help "
      "lists them); a watch stops after a step that reads or writes its word.");
  // Once the parser has an answer of its own, the checks below are skipped and the answer goes
  // back with the options as they stand.
  line.answer = parseCommandLine(app, argc, argv);
  if (line.answer) {
    return line;
  }
  if (!options.trace.empty() && !options.commands.empty()) {
    fail(errorLine(kTool, "--trace writes the whole round and ends; it takes no --commands"));
  }
  for (const std::string& warrior : options.round.warriors) {
    std::error_code error;
    // equivalent compares the files themselves, so "./a.red" and "a.red" count as one. A trace
    // file that does not exist yet gives false through the error code instead of an exception.
    if (!options.trace.empty() && std::filesystem::equivalent(options.trace, warrior, error)) {
      fail(options.trace + ": error: is one of the warriors; it is not overwritten");
    }
  }
  return line;
}

// The instruction of a `set` command, assembled as a one-line source under
// the round's rules and with its reading of sums, as the warriors were.
InstructionReader instructionReader(const MatchRules& rules, bool hillArithmetic) {
  // Both captures are copies, so the reader does not lean on the caller's references after this
  // function has returned.
  return [rules, hillArithmetic](std::string_view text) -> Result<Instruction> {
    const std::string source = std::string(text) + "\n";
    std::vector<Instruction> words;
    if (rules.hillSettings()) {
      const WarriorLoad load = loadSourceText("set", source, PlaySettings{*rules.hillSettings(), "--hill", hillArithmetic});
      if (!load.errors.empty()) {
        return Failure{{load.errors[0]}};
      }
      words = load.warriors[0].words;
    } else {
      // Without hill settings the text goes straight to the assembler. Diagnostics below Error are
      // passed over, and an instruction that needs the '94 rules is refused, since this round does
      // not play by them.
      const Assembly assembly = assemble(source, rules.coreSize());
      for (const Diagnostic& diagnostic : assembly.diagnostics) {
        if (diagnostic.severity == Diagnostic::Severity::Error) {
          return Failure{{formatDiagnostic("set", diagnostic)}};
        }
      }
      if (assembly.needs94) {
        return Failure{{"'" + std::string(text) + "': " + assembly.needs94->what + " needs the '94 rules"}};
      }
      words = assembly.words;
    }
    // A source without errors may still give no word or several, so the count is checked before
    // words[0] is taken.
    if (words.size() != 1) {
      return Failure{{"'" + std::string(text) + "' is not one instruction"}};
    }
    return words[0];
  };
}

// Shared by the signal handler, which sets it, and interactive, which hands its address to the
// debugger and clears it before each command. It is atomic because a handler may interrupt the
// code that reads it.
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) { interrupted = true; }

// Completion: commands first, then labels and the words that commands take.
Debugger* completing = nullptr;

// Readline calls this with state 0 for a new word and then with other states until it gets null.
// The static list is built on the first call and handed out one name a call.
char* completionMatch(const char* text, int state) {
  static std::vector<std::string> candidates;
  static std::size_t next = 0;
  if (state == 0) {
    candidates.clear();
    next = 0;
    // The word is a command if only blanks stand before it. With "  st" and the cursor at 4, the
    // two characters before "st" are blanks, so commands are offered; with "b lo" the "b" is found
    // and labels are offered.
    const bool first = rl_point == static_cast<int>(std::strlen(text)) ||
                       std::string(rl_line_buffer, static_cast<std::size_t>(rl_point - std::strlen(text)))
                               .find_first_not_of(" \t") == std::string::npos;
    std::vector<std::string> all = first ? Debugger::commandNames() : completing->labelNames();
    if (!first) {
      for (const char* word : {"death", "spl", "opcode", "program"}) {
        all.emplace_back(word);
      }
    }
    for (const std::string& name : all) {
      if (name.rfind(text, 0) == 0) {
        candidates.push_back(name);
      }
    }
  }
  if (next >= candidates.size()) {
    return nullptr;
  }
  // Readline frees each match with free, so it must get a malloc'd copy, not a pointer into
  // candidates.
  return strdup(candidates[next++].c_str());
}

char** complete(const char* text, int, int) {
  // Keeps readline from falling back to file names when nothing matches. It is set at each call
  // because readline resets it before each attempt.
  rl_attempted_completion_over = 1;
  return rl_completion_matches(text, completionMatch);
}

void printReply(const DebugReply& reply) {
  for (const std::string& line : reply.lines) {
    printLine(line);
  }
}

// A line of commands has at most the bytes that a command file may have.
constexpr std::size_t kLineBound = read_bound::kCommands;

std::string longLineMessage() {
  return "the line is longer than " + boundText(kLineBound) + ", the most that a line of commands may have";
}

enum class LineRead : std::uint8_t { line, end, tooLong };

// The next line of `in` without its newline, reading no more than one byte
// past the bound, so that an endless line ends in a message.
LineRead readLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  // Bytes come straight from the stream buffer, so the stream's own state flags are not updated;
  // the end shows only in the returned LineRead.
  for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
    if (c == '\n') {
      return LineRead::line;
    }
    // Tested before the byte is added, so a line of exactly kLineBound bytes passes if its newline
    // or the end follows. After tooLong the rest of the line is still unread, and another call
    // would start in its middle.
    if (line.size() == kLineBound) {
      return LineRead::tooLong;
    }
    line.push_back(static_cast<char>(c));
  }
  // A last line without a newline still counts: "a\nb" gives "a", "b", then end. An empty line in
  // the middle has already returned as a line above.
  return line.empty() ? LineRead::end : LineRead::line;
}

int interactive(Debugger& debugger) {
  completing = &debugger;
  rl_attempted_completion_function = complete;
  rl_readline_name = "Zundbg";
  debugger.setStopFlag(&interrupted);
  debugger.setColour(true);
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // Installed before the first prompt, so that Ctrl-C sets the flag instead of ending the process.
  sigaction(SIGINT, &action, nullptr);
  while (true) {
    char* input = readline("(zundbg) ");
    // Null means end of input, as from Ctrl-D on an empty line. The empty line printed moves the
    // terminal off the prompt.
    if (input == nullptr) {
      printLine("");
      break;
    }
    const std::string line(input);
    std::free(input);
    // Unlike in a script, an overlong line costs just a message here, and the session goes on.
    if (line.size() > kLineBound) {
      printLine("error: " + longLineMessage());
      continue;
    }
    // Empty lines stay out of the history but still reach the debugger.
    if (!line.empty()) {
      add_history(line.c_str());
    }
    // Cleared just before the command runs, so that a Ctrl-C from the prompt or from the command
    // before does not stop this one.
    interrupted = false;
    const DebugReply reply = debugger.run(line);
    printReply(reply);
    if (reply.quit) {
      break;
    }
  }
  return finishRun(kTool);
}

// Runs commands until the input ends, one quits or one fails. Lines are counted from 1, blank ones
// included, so that messages can point to source:number.
int scripted(Debugger& debugger, std::istream& in, const std::string& source) {
  int number = 0;
  std::string line;
  for (LineRead read = readLine(in, line); read != LineRead::end; read = readLine(in, line)) {
    ++number;
    if (read == LineRead::tooLong) {
      fail(errorLine(kTool, source + ":" + std::to_string(number) + ": " + longLineMessage()));
    }
    // Echoed behind the interactive prompt, so that the output reads like a session.
    printLine("(zundbg) " + line);
    const DebugReply reply = debugger.run(line);
    if (reply.failed) {
      // A failed reply must have a first line of at least seven characters, the length of "error:
      // ", because substr throws beyond the end. They are cut since the source and line number go
      // in front instead.
      fail(errorLine(kTool, source + ":" + std::to_string(number) + ": " + reply.lines[0].substr(7)));
    }
    printReply(reply);
    if (reply.quit) {
      break;
    }
  }
  return finishRun(kTool);
}

int writeTrace(Debugger& debugger, RoundHistory& history, const Options& options) {
  std::optional<WriteFailure> failure;
  std::optional<PendingOutput> output = PendingOutput::create(options.trace, failure);
  if (!output) {
    fail(failure->line());
  }
  std::string block;
  for (std::int32_t step = 1; step <= history.steps(); ++step) {
    // Step n is described from the position before it runs: step 1 from position 0, and the last
    // from steps() - 1.
    history.moveTo(step - 1);
    block += options.traceJson ? debugger.stepJson(step) : debugger.stepLine(step);
    block += '\n';
    // Lines are gathered into blocks of a little over 65536 bytes, which keeps writes few and
    // memory small on a long round. The write after the loop takes the remainder.
    if (block.size() > (1u << 16)) {
      output->write(block);
      block.clear();
    }
  }
  output->write(block);
  // The outcome is printed only after the trace has been finished without a failure.
  if (const std::optional<WriteFailure> finished = finishOutputs({&output})) {
    fail(finished->line());
  }
  for (const std::string& line : history.outcome()) {
    printLine(line);
  }
  return finishRun(kTool);
}

// Sets up the round and picks one of three ways to use it: trace, script or terminal. chosen is
// declared first and so destroyed last, after the history and the debugger built from it.
int debugRound(const Options& options) {
  ChosenRound chosen = chooseRound(options.round, kTool);
  RoundHistory history(chosen.again, *chosen.player);
  std::vector<DebugProgram> programs;
  for (const Warrior& warrior : chosen.warriors) {
    // Pushed in the order of the warriors, because the header below uses one index for both
    // programs and setup().load.
    programs.push_back({warrior.name, warrior.labels, static_cast<std::uint32_t>(warrior.words.size())});
  }
  // instructionReader chooses its rules by the same test, so the words shown and the instructions
  // accepted by `set` agree.
  const bool rules94 = chosen.rules->hillSettings().has_value();
  Debugger debugger(history, programs, rules94, instructionReader(*chosen.rules, chosen.hillArithmetic));
  debugger.setMapOnStop(options.map);
  if (!options.trace.empty()) {
    return writeTrace(debugger, history, options);
  }
  // Programs count from 0 inside and from 1 in the text: setup().first of 1 reads "Program #2
  // moves first."
  std::string header = "Round " + std::to_string(chosen.round) + ": ";
  for (std::size_t p = 0; p < programs.size(); ++p) {
    header += (p > 0 ? ", " : "") + std::string("Program #") + std::to_string(p + 1) + " (" + programs[p].name +
              ") at " + std::to_string(history.setup().load[p]);
  }
  header += "; Program #" + std::to_string(history.setup().first + 1) + " moves first.";
  printLine(header);
  if (!options.commands.empty()) {
    const FileText text = readBoundedFile(options.commands, read_bound::kCommands, "a command file");
    if (text.error) {
      fail(options.commands + ": error: " + *text.error);
    }
    std::istringstream file(text.text);
    return scripted(debugger, file, options.commands);
  }
  // Input that is not a terminal is run as a script, without readline or the interrupt handler.
  if (isatty(STDIN_FILENO) == 0) {
    return scripted(debugger, std::cin, "standard input");
  }
  return interactive(debugger);
}

}  // namespace

int main(int argc, char** argv) {
  // Parsing is passed as a function, so that it runs inside runTool and not before it.
  return runTool(kTool, [&] { return parseOptions(argc, argv); }, debugRound);
}
