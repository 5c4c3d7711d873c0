#include "command_line.h"

#include <algorithm>
#include <filesystem>

namespace {

// Digits only, 1 to rules::kLargestCoreSize.
std::optional<std::string> parseCoreSize(std::string_view text, std::uint32_t& coreSize) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return "core size '" + std::string(text) + "' is not a number";
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > rules::kLargestCoreSize) break;
  }
  if (value < 1 || value > rules::kLargestCoreSize) {
    return "core size " + std::string(text) + " is out of range (1 to " + std::to_string(rules::kLargestCoreSize) + ")";
  }
  coreSize = static_cast<std::uint32_t>(value);
  return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine result;
  std::vector<std::string_view> names;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      names.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      result.action = CommandLine::Action::Help;
      return result;
    } else if (argument == "--version") {
      result.action = CommandLine::Action::Version;
      return result;
    } else if (argument.substr(0, 2) == "-s") {
      std::string_view value = argument.substr(2);
      if (value.empty()) {
        if (i + 1 == arguments.size()) {
          result.error = "option '-s' needs a core size";
          return result;
        }
        value = arguments[++i];
      }
      if (auto error = parseCoreSize(value, result.coreSize)) {
        result.error = std::move(error);
        return result;
      }
    } else {
      result.error = "unknown option '" + std::string(argument) + "'";
      return result;
    }
  }
  if (names.empty()) {
    result.error = "no source file";
  } else if (std::find(names.begin(), names.end(), std::string_view()) != names.end()) {
    result.error = "empty file name";
  } else if (names.size() > 2) {
    result.error = "too many arguments: '" + std::string(names[2]) + "'";
  } else {
    result.source = names[0];
    result.output = names.size() == 2 ? std::string(names[1])
                                      : std::filesystem::path(names[0]).replace_extension().string();
  }
  return result;
}

std::string helpText() {
  return std::string(kUsage) +
         "\n"
         "Assembles the RedCode program SOURCE into the object file OUTPUT.obj and the\n"
         "map file OUTPUT.map, which Zunak runs and Zunlis lists. OUTPUT defaults to\n"
         "SOURCE without its extension.\n"
         "\n"
         "Options:\n"
         "  -s CORESIZE  assemble for a core of CORESIZE words, 1 to " +
         std::to_string(rules::kLargestCoreSize) + " (default " + std::to_string(rules::kDefaultCoreSize) +
         ")\n"
         "  -h, --help   print this help and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "Errors and warnings go to standard error as SOURCE:LINE:COLUMN: error: MESSAGE.\n"
         "After an error the exit status is 1 and no file is written.\n";
}
