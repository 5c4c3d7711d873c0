// Zunasm: assembles a RedCode source into an object file and a map file.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "assembler.h"
#include "command_line.h"
#include "file_io.h"
#include "output_files.h"
#include "version.h"

namespace {

void writeText(std::FILE* stream, std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void writeLine(std::FILE* stream, std::string_view text) {
  writeText(stream, std::string(text) + "\n");
}

int fail(std::string_view subject, std::string_view message) {
  writeLine(stderr, std::string(subject) + ": error: " + std::string(message));
  return 1;
}

// True when writing `output` would overwrite `source` (for instance the
// source prog.obj, whose default output is prog).
bool sameFile(const std::string& source, const std::string& output) {
  std::error_code error;
  return std::filesystem::equivalent(source, output, error) && !error;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine commandLine = parseCommandLine(arguments);
  if (commandLine.error) {
    fail("Zunasm", *commandLine.error);
    writeLine(stderr, kUsage);
    return 1;
  }
  if (commandLine.action == CommandLine::Action::Help) {
    writeText(stdout, helpText());
    return 0;
  }
  if (commandLine.action == CommandLine::Action::Version) {
    writeLine(stdout, "Zunasm " + std::string(kVersion));
    return 0;
  }

  const SourceText source = readSourceFile(commandLine.source);
  if (source.error) {
    return fail(commandLine.source, *source.error);
  }
  const Assembly assembly = assemble(source.text, commandLine.coreSize);
  for (const Diagnostic& diagnostic : assembly.diagnostics) {
    writeLine(stderr, formatDiagnostic(commandLine.source, diagnostic));
  }
  if (!assembly.succeeded()) {
    return 1;
  }

  const std::vector<OutputFile> files{
      {commandLine.output + ".obj", objectFileContents(assembly.words, commandLine.coreSize)},
      {commandLine.output + ".map", mapFileContents(assembly.labels, commandLine.coreSize)},
  };
  for (const OutputFile& file : files) {
    if (sameFile(commandLine.source, file.path)) {
      return fail(file.path, "would replace the source; name another output");
    }
  }
  if (const auto failure = writeFilesAtomically(files)) {
    return fail(failure->path, failure->message);
  }
  return 0;
}
