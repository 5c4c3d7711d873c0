// Zunasm: assembles a RedCode source into an object file and a map file.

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
#include "version.h"

namespace {

constexpr std::string_view kToolName = "Zunasm";

// True when writing `output` would overwrite `source` (for instance the
// source prog.obj, whose default output is prog).
bool sameFile(const std::string& source, const std::string& output) {
  std::error_code error;
  return std::filesystem::equivalent(source, output, error) && !error;
}

}  // namespace

int main(int argc, char** argv) {
  prepareStandardStreams();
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
                                commandLine.hillArithmetic};
  const Assembly assembly = assemble(source.text, options);
  Failure diagnostics;
  for (const Diagnostic& diagnostic : assembly.diagnostics) {
    diagnostics.lines.push_back(formatDiagnostic(commandLine.source, diagnostic));
  }
  if (!assembly.succeeded()) {
    reportFailure(diagnostics);
  }
  for (const std::string& warning : diagnostics.lines) {
    printErrorLine(warning);
  }
  if (commandLine.action == CommandLine::Action::Print) {
    printText(programListing(assembly, commandLine.settings, commandLine.hillGiven || assembly.needs94));
    return finishRun(kToolName);
  }
  if (const auto& needs94 = assembly.needs94) {
    reportFailure({formatDiagnostic(commandLine.source,
                                    {Diagnostic::Severity::Error, needs94->line, needs94->column,
                                     needs94->what + " needs the '94 rules, which an object file for Zunak does "
                                                     "not hold; see the program with Zunasm --print, or run the "
                                                     "source with Zuntour or Zunwatch"})});
  }
  if (assembly.start != 0) {
    reportFailure({formatDiagnostic(commandLine.source,
                                    {Diagnostic::Severity::Error, assembly.startLine, assembly.startColumn,
                                     "the program starts with instruction " + std::to_string(assembly.start) +
                                         ", but an object file always starts with the first; run the source "
                                         "with Zuntour, which keeps its start, or see it with Zunasm --print"})});
  }

  const std::vector<OutputFile> files{
      {commandLine.output + ".obj", objectFileContents(assembly.words, commandLine.settings.coreSize)},
      {commandLine.output + ".map", mapFileContents(assembly.labels, commandLine.settings.coreSize)},
  };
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
