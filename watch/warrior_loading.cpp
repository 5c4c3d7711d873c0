#include "warrior_loading.h"

#include <filesystem>

#include "assembler.h"
#include "diagnostic.h"
#include "file_io.h"
#include "input_file.h"
#include "object_file.h"
#include "program_image.h"

namespace {

constexpr std::string_view kObjectSuffix = ".obj";

bool isObjectFile(const std::string& path) {
  return path.size() > kObjectSuffix.size() && path.ends_with(kObjectSuffix);
}

std::string stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

std::optional<std::uint32_t> objectCoreSize(const std::string& path) {
  if (!isObjectFile(path)) {
    return std::nullopt;
  }
  InputFile file;
  file.openBinary(path);
  if (!file.isOpen() || !readHeader(file).matches) {
    return std::nullopt;
  }
  return readCoreSize(file);
}

WarriorLoading loadWatchedWarrior(const std::string& path, std::uint32_t coreSize) {
  WarriorLoading result;
  if (isObjectFile(path)) {
    InputFile file;
    file.openBinary(path);
    if (!file.isOpen()) {
      result.errors.push_back(path + ": cannot open the file");
      return result;
    }
    if (!readHeader(file).matches) {
      result.errors.push_back(path + ": not an object file");
      return result;
    }
    const std::optional<std::uint32_t> size = readCoreSize(file);
    if (!size) {
      result.errors.push_back(path + ": the file ends before its core size");
      return result;
    }
    if (*size != coreSize) {
      result.errors.push_back(path + ": compiled for core size " + std::to_string(*size) + ", not " +
                              std::to_string(coreSize));
      return result;
    }
    ProgramImage image;
    readProgram(file, image);
    WatchedWarrior warrior{stem(path), {image.words.begin(), image.words.begin() + image.count}, 0};
    result.warrior = std::move(warrior);
    return result;
  }
  const SourceText source = readSourceFile(path);
  if (source.error) {
    result.errors.push_back(path + ": " + *source.error);
    return result;
  }
  const Assembly assembly = assemble(source.text, coreSize);
  if (!assembly.succeeded()) {
    for (const Diagnostic& diagnostic : assembly.diagnostics) {
      if (diagnostic.severity == Diagnostic::Severity::Error) {
        result.errors.push_back(formatDiagnostic(path, diagnostic));
      }
    }
    return result;
  }
  // A ";name" line names the warrior; the start is where ORG or END put it.
  result.warrior = WatchedWarrior{assembly.name.empty() ? stem(path) : assembly.name, assembly.words, assembly.start};
  return result;
}
