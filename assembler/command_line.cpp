/*
 * Turns the program's arguments into one CommandLine, or into a message in its error field, and
 * builds the help text. The two value parsers return an error text on failure and nullopt on
 * success, and they touch their output parameter only on success. The argument loop stops at the
 * first error and otherwise mostly records choices; hill, core size and arithmetic are combined
 * after it, so their order on the command line does not matter. The file names are judged last. A
 * caller must look at error first, since the other fields may be half filled when it is set.
 */
#include "command_line.h"

#include <algorithm>
#include <filesystem>

#include "hill_settings.h"

namespace {

// Digits only, 1 to rules::kLargestCoreSize.
std::optional<std::string> parseCoreSize(std::string_view text, std::uint32_t& coreSize) {
  // An empty text needs its own test, because find_first_not_of finds nothing wrong in it. Signs
  // and spaces are refused here too, so the loop below meets digits only.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return "core size '" + std::string(text) + "' is not a number";
  }
  std::uint64_t value = 0;
  // Stopping as soon as the limit is passed keeps a very long run of digits from overflowing
  // value; the range test below then reports it. Leading zeros do no harm: "0080" gives 80, while
  // "000" gives 0 and is out of range.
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

// Accepts ASCII letters, digits and '_', with no digit in front. The ranges are spelled out, so
// the answer does not depend on the locale.
bool isName(std::string_view text) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (text.empty() || !letter(text[0])) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// NAME=VALUE, VALUE a decimal integer with an optional sign; NAME alone is 1.
std::optional<std::string> parseDefinition(std::string_view text, std::vector<Definition>& definitions) {
  // Without a '=' equals is npos, and substr(0, npos) then takes the whole text as the name.
  const std::size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  if (!isName(name)) {
    std::string message = "'";
    message.append(name).append("' after -D is not a name");
    return message;
  }
  if (name == "CURLINE") {
    return "CURLINE cannot be defined: it counts the instructions";
  }
  // The 1 stands when there is no '='. "X" therefore gives 1, but "X=" has an empty value and is
  // an error.
  Definition definition{std::string(name), 1};
  if (equals != std::string_view::npos) {
    const std::string_view value = text.substr(equals + 1);
    // Number of sign characters to skip, 0 or 1. For "-12" it is 1, the loop builds 12 from the
    // rest, and the sign is applied at the end.
    const std::size_t digits = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    std::int64_t number = 0;
    // The first test refuses both an empty value and a sign alone. Eighteen digits always fit in
    // std::int64_t, so the loop needs no overflow check; leading zeros count towards the 18.
    bool valid = value.size() > digits && value.size() - digits <= 18 &&
                 value.find_first_not_of("0123456789", digits) == std::string_view::npos;
    for (std::size_t i = digits; valid && i < value.size(); ++i) {
      number = number * 10 + (value[i] - '0');
    }
    if (!valid) {
      return "value '" + std::string(value) + "' of " + std::string(name) +
             " is not a whole number of at most 18 digits";
    }
    // Reading value[0] is allowed because a valid value has at least one digit.
    definition.value = value[0] == '-' ? -number : number;
  }
  // Repeated names are not merged here: the list keeps the order given, which matters because a
  // later definition replaces an earlier one.
  definitions.push_back(std::move(definition));
  return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine result;
  std::vector<std::string_view> names;
  std::optional<std::uint32_t> coreSize;
  std::optional<std::string_view> arithmeticOption;
  std::optional<Arithmetic> arithmetic;
  std::string_view actionOption;
  bool optionsEnded = false;
  // One of --print, --check and --load-file; the same one again is no harm.
  const auto chooseAction = [&](CommandLine::Action action, std::string_view option) {
    // Compares the option's text, so a caller must pass one fixed spelling for each action.
    if (!actionOption.empty() && actionOption != option) {
      result.error = std::string(option) + " and " + std::string(actionOption) + " cannot be given together";
      return false;
    }
    actionOption = option;
    result.action = action;
    return true;
  };
  // --hill-arithmetic or --c-arithmetic, not both.
  const auto chooseArithmetic = [&](Arithmetic reading, std::string_view option) {
    // Compares the reading, not the text. arithmetic and arithmeticOption are set together, so the
    // second can be dereferenced whenever the first holds a value.
    if (arithmetic && *arithmetic != reading) {
      result.error = std::string(option) + " asks for the other reading of sums than " +
                     std::string(*arithmeticOption) + "; give one of them";
      return false;
    }
    arithmetic = reading;
    arithmeticOption = option;
    return true;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" and an empty argument count as names, not options; the empty one is refused after
    // the loop. Past this test an argument has at least two characters and starts with '-'.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      names.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      // Returns at once, so later arguments are not read, and missing file names are no error. An
      // error in an earlier argument still comes first.
      result.action = CommandLine::Action::Help;
      return result;
    } else if (argument == "--print" || argument == "--check") {
      if (!chooseAction(argument == "--print" ? CommandLine::Action::Print : CommandLine::Action::Check, argument)) {
        return result;
      }
    } else if (argument == "--load-file" || argument.starts_with("--load-file=")) {
      // "--load-file=" has 12 characters and "--load-file" 11. Without the min, substr would throw
      // for the shorter form; with it the value is empty and is taken from the next argument
      // below.
      std::string_view value = argument.substr(std::min<std::size_t>(argument.size(), 12));
      if (argument == "--load-file") {
        if (i + 1 == arguments.size()) {
          result.error = "option '--load-file' needs a file name ('-' for standard output)";
          return result;
        }
        // Moves i on so that the loop does not read the value again as an option or a name. It is
        // taken as it stands, which lets "-" through.
        value = arguments[++i];
      }
      if (value.empty()) {
        result.error = "option '--load-file' needs a file name ('-' for standard output)";
        return result;
      }
      // Passes the bare option name, so that "--load-file=A" and "--load-file B" count as the same
      // option; the later file name then wins.
      if (!chooseAction(CommandLine::Action::LoadFile, "--load-file")) {
        return result;
      }
      result.loadFile = value;
    } else if (argument == "--hill-arithmetic" || argument == "--c-arithmetic") {
      if (!chooseArithmetic(argument == "--c-arithmetic" ? Arithmetic::c : Arithmetic::hills, argument)) {
        return result;
      }
    } else if (argument == "--version") {
      result.action = CommandLine::Action::Version;
      return result;
    } else if (argument == "--hill" || argument.starts_with("--hill=")) {
      // The same clamp as for --load-file: "--hill=" has 7 characters, "--hill" only 6.
      std::string_view value = argument.substr(std::min<std::size_t>(argument.size(), 7));
      if (argument == "--hill") {
        if (i + 1 == arguments.size()) {
          result.error = "option '--hill' needs a name (" + hillNames() + ")";
          return result;
        }
        value = arguments[++i];
      }
      const std::optional<HillSettings> hill = findHill(value);
      if (!hill) {
        result.error = "unknown hill '" + std::string(value) + "'; the hills are " + hillNames();
        return result;
      }
      // Replaces the settings as a whole, so the last --hill wins.
      result.settings = *hill;
      result.hillGiven = true;
    } else if (argument.substr(0, 2) == "-s" || argument == "--core-size") {
      // Whatever follows "-s" is the value: "-s80" gives "80", and "-size" fails as the core size
      // "ize". An empty rest means that the value is the next argument.
      std::string_view value = argument == "--core-size" ? std::string_view() : argument.substr(2);
      if (value.empty()) {
        if (i + 1 == arguments.size()) {
          result.error = "option '" + std::string(argument) + "' needs a core size";
          return result;
        }
        value = arguments[++i];
      }
      std::uint32_t size = 0;
      if (auto error = parseCoreSize(value, size)) {
        result.error = std::move(error);
        return result;
      }
      // Kept apart from result.settings, because a --hill further on would overwrite it there.
      coreSize = size;
    } else if (argument.substr(0, 2) == "-D") {
      std::string_view value = argument.substr(2);
      if (value.empty()) {
        if (i + 1 == arguments.size()) {
          result.error = "option '-D' needs NAME=VALUE";
          return result;
        }
        value = arguments[++i];
      }
      if (auto error = parseDefinition(value, result.definitions)) {
        result.error = std::move(error);
        return result;
      }
    } else {
      result.error = "unknown option '" + std::string(argument) + "'";
      return result;
    }
  }
  SettingValues values;
  values.coreSize = coreSize;
  result.settings = chooseSettings(result.settings, values);
  // Must follow chooseSettings, as the fallback is the reading of the chosen settings. An explicit
  // option wins, whether it came before or after --hill.
  result.arithmetic = arithmetic.value_or(result.settings.arithmetic);
  if (names.empty()) {
    result.error = "no source file";
  } else if (std::find(names.begin(), names.end(), std::string_view()) != names.end()) {
    result.error = "empty file name";
  } else if (names.size() > 2) {
    result.error = "too many arguments: '" + std::string(names[2]) + "'";
  } else if (names.size() == 2 && result.action != CommandLine::Action::Assemble) {
    // actionOption is not empty here: Help and Version have already returned, and the other
    // actions that differ from Assemble are set through chooseAction.
    result.error = std::string(actionOption) +
                   (result.action == CommandLine::Action::LoadFile ? " writes only the load file"
                                                                   : " writes no file") +
                   ", so it takes no OUTPUT: '" + std::string(names[1]) + "'";
  } else {
    result.source = names[0];
    // Only the last extension goes: "dir/a.b.red" becomes "dir/a.b". An OUTPUT that is given keeps
    // its text unchanged, extension included.
    result.output = names.size() == 2 ? std::string(names[1])
                                      : std::filesystem::path(names[0]).replace_extension().string();
  }
  return result;
}

// Hill names and core size limits are inserted from their definitions, so the text follows them
// when they change; the rest is fixed and must be kept in step with parseCommandLine by hand.
// kUsage has no final newline, so the first literal ends its last line.
std::string helpText() {
  return std::string(kUsage) +
         "\n"
         "Assembles the RedCode program SOURCE into the object file OUTPUT.obj and the\n"
         "map file OUTPUT.map, which Zunak runs and Zunlis lists. OUTPUT defaults to\n"
         "SOURCE without its extension. With --print it writes no file but prints the\n"
         "program's name, author, core size and start instruction and its listing;\n"
         "with --check it only reports; with --load-file it writes the load file.\n"
         "\n"
         "Options:\n"
         "  --hill NAME  take the predefined names (CORESIZE, MAXLENGTH, PSPACESIZE, ...)\n"
         "               from the settings of a hill: " + hillNames() + "\n"
         "               (default zunak, the rules of Zunak); the 88 and icws rows\n"
         "               take the '88 language only\n"
         "  -s CORESIZE, --core-size CORESIZE\n"
         "               assemble for a core of CORESIZE words, 1 to " +
         std::to_string(rules::kLargestCoreSize) + "\n"
         "               (default: the hill's, " + std::to_string(rules::kDefaultCoreSize) +
         " for zunak); a hill with P-space\n"
         "               then has PSPACESIZE CORESIZE / 16\n"
         "  -D NAME=VALUE  give NAME the whole number VALUE (-D NAME gives it 1); the\n"
         "               predefined names (MAXLENGTH, MAXPROCESSES, ...) may be changed\n"
         "  --hill-arithmetic  read sums as the public hills' assembler read them: after\n"
         "               a '-' before a product, the rest of the sum is subtracted\n"
         "               (10-2*3+1 is 3); the default with a hill other than zunak\n"
         "  --c-arithmetic  read sums as C does (10-2*3+1 is 5), with a warning wherever\n"
         "               the hills' reading differs; the default without --hill\n"
         "  --print      print the program instead of writing files; any start works\n"
         "  --check      assemble and report, write nothing; any start works\n"
         "  --load-file FILE  write the program to FILE ('-' for standard output) in the\n"
         "               load-file format that other simulators read, instead of the\n"
         "               object and map files; any start works\n"
         "  -h, --help   print this help and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "Errors and warnings go to standard error as SOURCE:LINE:COLUMN: error: MESSAGE,\n"
         "each followed by its source line and a caret under the column. After an error\n"
         "the exit status is 1 and no file is written. The object file holds no start\n"
         "instruction: a program that ORG or END starts elsewhere than at its first\n"
         "instruction is refused. Nor does it hold what only the '94 rules run (the\n"
         "opcodes SNE NOP LDP STP, the modes * { }, PIN): such a program is refused\n"
         "too; --check checks it, --load-file shares it, and Zuntour and Zunwatch take\n"
         "the source.\n";
}
