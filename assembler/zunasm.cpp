// Zunasm: assembles a RedCode source into an object file and a map file,
// checks it, lists it, or writes it as a load file.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "assembler.h"
#include "command_line.h"
#include "file_io.h"
#include "output_files.h"
#include "pending_output.h"
#include "program_listing.h"
#include "reporter.h"
#include "source_lines.h"
#include "version.h"

namespace {

// Turns a command line into one action: text for help or version, a listing, a check, a load file,
// or an object file with its map. Apart from help and version, each run reads the source and
// assembles it in memory first. A failing step ends the run in reportFailure, which does not
// return, so the code below each test relies on it having passed. Output files are written last,
// after the diagnostics and the path checks.
constexpr std::string_view kToolName = "Zunasm";

// True when writing `output` would overwrite `source` (for instance the
// source prog.obj, whose default output is prog).
bool sameFile(const std::string& source, const std::string& output) {
  std::error_code error;
  // Compares the files that the paths lead to, not their spelling, so prog and ./prog are the
  // same. An output that does not exist yet gives false instead of an exception.
  return std::filesystem::equivalent(source, output, error) && !error;
}

// A message as a C compiler writes it: "SOURCE:LINE:COLUMN: error: ..."
// first, then the line it is about and a caret under the column.
class DiagnosticWriter {
 public:
  // Keeps a reference to the name, so the string must outlive the writer; main passes the one held
  // by its command line.
  DiagnosticWriter(const std::string& sourceName, std::string_view source) : name_(sourceName), lines_(source) {}

  // Appends instead of printing, since main knows only after the last diagnostic whether they end
  // the run.
  void add(const Diagnostic& diagnostic, Failure& out) const {
    out.lines.push_back(formatDiagnostic(name_, diagnostic));
    addExcerpt(diagnostic.line, diagnostic.column, out);
    if (const auto& note = diagnostic.note) {
      out.lines.push_back(formatNote(name_, *note));
      addExcerpt(note->line, note->column, out);
    }
  }

  // Reads only the line and column of the place, so its text may be empty.
  [[noreturn]] void fail(const Needs94& place, const std::string& message) const {
    Failure failure;
    add({Diagnostic::Severity::Error, place.line, place.column, message}, failure);
    reportFailure(failure);
  }

 private:
  // Adds nothing when fileLine has no text for the line; the message then stands alone.
  void addExcerpt(int line, int column, Failure& out) const {
    // An empty line, as that of an empty source, shows nothing.
    if (const auto text = lines_.fileLine(line); text && !text->empty()) {
      for (std::string& excerpt : sourceExcerpt(*text, column)) out.lines.push_back(std::move(excerpt));
    }
  }

  const std::string& name_;
  SourceLines lines_;
};

}  // namespace

int main(int argc, char** argv) {
  prepareStandardStreams();
  // With argc 0 the range is empty instead of starting past its end.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine commandLine = parseCommandLine(arguments);
  if (commandLine.error) {
    reportFailure({errorLine(kToolName, *commandLine.error), kUsage});
  }
  if (commandLine.action == CommandLine::Action::Help) {
    printText(helpText());
    return finishRun(kToolName);
  }
  if (commandLine.action == CommandLine::Action::Version) {
    printLine(std::string(kToolName) + " " + std::string(kVersion));
    return finishRun(kToolName);
  }

  const SourceText source = readSourceFile(commandLine.source);
  if (source.error) {
    reportFailure({errorLine(commandLine.source, *source.error)});
  }
  const AssemblyOptions options{commandLine.settings.coreSize, commandLine.settings, commandLine.definitions,
                                commandLine.arithmetic == Arithmetic::hills};
  const Assembly assembly = assemble(source.text, options);
  const DiagnosticWriter writer(commandLine.source, source.text);
  Failure diagnostics;
  for (const Diagnostic& diagnostic : assembly.diagnostics) {
    writer.add(diagnostic, diagnostics);
  }
  if (!assembly.succeeded()) {
    reportFailure(diagnostics);
  }
  // Assembly succeeded, so these lines do not stop the run.
  for (const std::string& warning : diagnostics.lines) {
    printErrorLine(warning);
  }
  // Print, Check and LoadFile all return from here, so the limits of an object file tested further
  // down do not apply to them.
  switch (commandLine.action) {
    case CommandLine::Action::Print:
      printText(programListing(assembly, commandLine.settings, commandLine.hillGiven || assembly.needs94));
      return finishRun(kToolName);
    case CommandLine::Action::Check:
      return finishRun(kToolName);
    case CommandLine::Action::LoadFile: {
      if (const auto& ret = assembly.onlyZunak) {
        writer.fail(*ret, ret->what + " is Zunak's own, which a load file for other simulators cannot hold");
      }
      const std::string text = loadFileText(assembly, commandLine.settings.coreSize);
      // Tested before sameFile, so that the name for standard output is not looked up as a path.
      if (commandLine.loadFile == kStandardOutput) {
        printText(text);
        return finishRun(kToolName);
      }
      if (sameFile(commandLine.source, commandLine.loadFile)) {
        reportFailure({errorLine(commandLine.loadFile, "would replace the source; name another load file")});
      }
      if (const auto failure = writeOutputFiles({{commandLine.loadFile, text}})) {
        reportFailure({errorLine(failure->path, failure->message)});
      }
      return finishRun(kToolName);
    }
    default:
      break;
  }
  if (const auto& needs94 = assembly.needs94) {
    writer.fail(*needs94, needs94->what +
                              " needs the '94 rules, which an object file for Zunak does not hold; check the "
                              "program with Zunasm --check, share it with --load-file, or run the source with "
                              "Zuntour or Zunwatch");
  }
  // The start counts from 0: 0 passes, while 3 would make the object file begin at the wrong
  // instruction.
  if (assembly.start != 0) {
    writer.fail({assembly.startLine, assembly.startColumn, ""},
                "the program starts with instruction " + std::to_string(assembly.start) +
                    ", but an object file always starts with the first; run the source with Zuntour, which "
                    "keeps its start, or see it with Zunasm --print");
  }

  // The endings are appended: output prog gives prog.obj and prog.map.
  const std::vector<OutputFile> files{
      {commandLine.output + ".obj", objectFileContents(assembly.words, commandLine.settings.coreSize)},
      {commandLine.output + ".map", mapFileContents(assembly.labels, commandLine.settings.coreSize)},
  };
  // Tests both paths before writing either, so a clash with the map leaves no new object file
  // behind.
  for (const OutputFile& file : files) {
    if (sameFile(commandLine.source, file.path)) {
      reportFailure({errorLine(file.path, "would replace the source; name another output")});
    }
  }
  if (const auto failure = writeOutputFiles(files)) {
    reportFailure({errorLine(failure->path, failure->message)});
  }
  return finishRun(kToolName);
}
