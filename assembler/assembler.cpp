#include "assembler.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "expression.h"
#include "lexer.h"
#include "parser.h"
#include "rules.h"
#include "version.h"

namespace {

constexpr std::string_view kCoreSizeName = "CORESIZE";
// The number of instructions before the one being assembled.
constexpr std::string_view kCurrentLineName = "CURLINE";

// The names that every program may use, and their values; the core size is
// the one the program is assembled for.
std::unordered_map<std::string_view, std::int64_t> predefinedNames(const AssemblyOptions& options) {
  return {
      {kCoreSizeName, options.coreSize},
      {"MAXPROCESSES", rules::kQueueCapacity},
      {"MAXCYCLES", rules::kCycleBudget / 2},
      {"MAXLENGTH", rules::kMinimumDistance},
      {"MINDISTANCE", rules::kMinimumDistance},
      {"WARRIORS", 2},
      {"ROUNDS", 1},
      {"VERSION", kVersionNumber},
  };
}

// The text of a comment line ";KEYWORD text", trimmed; nothing when the line
// is no such line.
std::optional<std::string_view> commentField(std::string_view line, std::string_view keyword) {
  constexpr std::string_view kBlanks = " \t\r\v\f";
  const std::size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos || line[first] != ';') return std::nullopt;
  line.remove_prefix(first + 1);
  if (line.substr(0, keyword.size()) != keyword) return std::nullopt;
  line.remove_prefix(keyword.size());
  if (!line.empty() && kBlanks.find(line.front()) == std::string_view::npos) return std::nullopt;
  const std::size_t start = line.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return std::string_view();
  return line.substr(start, line.find_last_not_of(kBlanks) - start + 1);
}

struct Symbol {
  enum class Kind { Label, Equ };
  Kind kind = Kind::Label;
  std::uint32_t index = 0;  // a label's instruction number, an EQU's position among the EQUs
  int line = 0;
};

struct EquDefinition {
  const Statement* statement = nullptr;
  std::optional<std::int64_t> value;  // nothing when the definition has an error
};

struct InstructionSite {
  const Statement* statement = nullptr;
  std::uint32_t number = 0;
};

Modifier defaultModifier(Opcode opcode, AddressMode aMode, AddressMode bMode) {
  const bool aImmediate = aMode == AddressMode::Immediate;
  const bool bImmediate = bMode == AddressMode::Immediate;
  switch (opcode) {
    case Opcode::DAT:
      return Modifier::F;
    case Opcode::MOV:
    case Opcode::CMP:
      return aImmediate ? Modifier::AB : bImmediate ? Modifier::B : Modifier::I;
    case Opcode::ADD:
    case Opcode::SUB:
    case Opcode::MUL:
    case Opcode::DIV:
    case Opcode::MOD:
      return aImmediate ? Modifier::AB : bImmediate ? Modifier::B : Modifier::F;
    case Opcode::SLT:
      return aImmediate ? Modifier::AB : Modifier::B;
    case Opcode::JMP:
    case Opcode::JMZ:
    case Opcode::JMN:
    case Opcode::DJN:
    case Opcode::SPL:
    case Opcode::RET:
      break;
  }
  return Modifier::B;
}

// Assembles in two passes over the parsed lines: the first gives every label
// its instruction number and every EQU its value, the second evaluates the
// operands, where labels may be used before the line that defines them.
class Assembler {
 public:
  explicit Assembler(const AssemblyOptions& options)
      : coreSize_(options.coreSize), constants_(predefinedNames(options)) {
    for (const Definition& definition : options.definitions) {
      constants_[definition.name] = definition.value;
    }
  }

  Assembly run(std::string_view source) {
    readStatements(source);
    defineNames();
    evaluateEquDefinitions();
    assembleInstructions();
    findStart();
    checkSize();
    std::stable_sort(result_.diagnostics.begin(), result_.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                       return std::pair(a.line, a.column) < std::pair(b.line, b.column);
                     });
    return std::move(result_);
  }

 private:
  void error(int line, int column, std::string message) {
    result_.diagnostics.push_back({Diagnostic::Severity::Error, line, column, std::move(message)});
  }

  void readStatements(std::string_view source) {
    std::vector<Token> tokens;
    int lineNumber = 0;
    std::size_t position = 0;
    while (position < source.size()) {
      std::size_t end = source.find('\n', position);
      if (end == std::string_view::npos) end = source.size();
      const std::string_view line = source.substr(position, end - position);
      position = end + 1;
      ++lineNumber;
      endLine_ = lineNumber;
      readNameAndAuthor(line);

      const bool lexed = tokenizeLine(line, lineNumber, tokens, result_.diagnostics);
      if (lexed && tokens.size() == 1) {
        continue;  // blank or comment only
      }
      // A line that could not be split into tokens is still parsed as far as
      // it goes, silently, so that its labels are known.
      std::vector<Diagnostic> ignored;
      Statement statement = parseStatement(tokens, lineNumber, lexed ? result_.diagnostics : ignored);
      statement.broken = statement.broken || !lexed;
      statements_.push_back(std::move(statement));
      if (statements_.back().kind == StatementKind::End) {
        endColumn_ = statements_.back().column;
        break;  // nothing after END is read
      }
    }
  }

  void readNameAndAuthor(std::string_view line) {
    if (const auto name = commentField(line, "name"); name && !nameGiven_) {
      result_.name = *name;
      nameGiven_ = true;
    }
    if (const auto author = commentField(line, "author"); author && !authorGiven_) {
      result_.author = *author;
      authorGiven_ = true;
    }
  }

  // First pass: labels take the number of the next instruction, EQU names
  // are entered with their definitions.
  void defineNames() {
    std::vector<std::string_view> pending;
    std::uint32_t count = 0;
    for (const Statement& statement : statements_) {
      if (statement.kind == StatementKind::Equ) {
        if (!statement.labels.empty()) {
          defineEqu(statement);
        }
        continue;
      }
      for (const LabelDefinition& label : statement.labels) {
        if (defineLabel(label, statement.line)) {
          pending.push_back(label.name);
        }
      }
      if (statement.kind == StatementKind::Instruction) {
        for (std::string_view name : pending) {
          symbols_[name].index = count;
          result_.labels.push_back({std::string(name), count});
        }
        pending.clear();
        sites_.push_back({&statement, count});
        ++count;
      }
    }
    // Labels after the last instruction name the place just past it: they
    // can be used in expressions, but name no record of the object file.
    for (std::string_view name : pending) {
      symbols_[name].index = count;
    }
  }

  bool checkNewName(std::string_view name, int line, int column, const char* what) {
    if (constants_.contains(name)) {
      error(line, column, quote(name) + " is predefined and cannot be redefined");
      return false;
    }
    if (const auto found = symbols_.find(name); found != symbols_.end()) {
      error(line, column,
            std::string("duplicate ") + what + " " + quote(name) + ", first defined on line " +
                std::to_string(found->second.line));
      return false;
    }
    return true;
  }

  bool defineLabel(const LabelDefinition& label, int line) {
    if (!checkNewName(label.name, line, label.column, "label")) {
      return false;
    }
    if (label.name.size() > rules::kMaxLabelLength) {
      // Reported, but still defined so that its uses raise no further errors.
      error(line, label.column,
            "label of " + std::to_string(label.name.size()) + " characters is too long (at most " +
                std::to_string(rules::kMaxLabelLength) + ")");
    }
    symbols_[label.name] = {Symbol::Kind::Label, 0, line};
    return true;
  }

  void defineEqu(const Statement& statement) {
    const LabelDefinition& name = statement.labels.front();
    if (checkNewName(name.name, statement.line, name.column, "name")) {
      symbols_[name.name] = {Symbol::Kind::Equ, static_cast<std::uint32_t>(equs_.size()), statement.line};
      equs_.push_back({&statement, std::nullopt});
    }
  }

  // EQU names are constants: their expressions may use numbers, CORESIZE and
  // the EQU names of earlier lines, so each is evaluated once, in order.
  void evaluateEquDefinitions() {
    for (std::size_t i = 0; i < equs_.size(); ++i) {
      const Statement& statement = *equs_[i].statement;
      if (statement.broken) {
        continue;
      }
      auto resolve = [&](std::string_view name, int column) -> NameValue {
        if (const auto constant = constants_.find(name); constant != constants_.end()) {
          return {constant->second, std::nullopt};
        }
        const auto found = symbols_.find(name);
        if (found == symbols_.end()) {
          return {0, EvaluationError{column, "undefined name " + quote(name)}};
        }
        const Symbol& symbol = found->second;
        if (symbol.kind == Symbol::Kind::Label) {
          return {0, EvaluationError{column, "label " + quote(name) +
                                                 " cannot be used in EQU: labels count from the "
                                                 "instruction that uses them"}};
        }
        if (symbol.index == i) {
          return {0, EvaluationError{column, quote(name) + " is used in its own definition"}};
        }
        if (symbol.index > i) {
          return {0, EvaluationError{column, quote(name) + " is used before its definition on line " +
                                                 std::to_string(symbol.line)}};
        }
        return equValue(symbol.index);
      };
      const Evaluation evaluation = evaluate(statement.operands.front().value, resolve);
      if (evaluation.error) {
        report(statement.line, *evaluation.error);
      } else {
        equs_[i].value = evaluation.value;
      }
    }
  }

  NameValue equValue(std::uint32_t index) const {
    if (const auto& value = equs_[index].value) {
      return {*value, std::nullopt};
    }
    return {0, EvaluationError{0, {}, true}};
  }

  void report(int line, const EvaluationError& problem) {
    if (!problem.alreadyReported) {
      error(line, problem.column, problem.message);
    }
  }

  // The value of an operand of instruction `number`: labels count relative
  // to it. Reduced to a residue of the core size.
  std::optional<std::uint32_t> operandValue(const Expression& expression, std::uint32_t number, int line) {
    auto resolve = [&](std::string_view name, int column) -> NameValue {
      if (const auto constant = constants_.find(name); constant != constants_.end()) {
        return {constant->second, std::nullopt};
      }
      if (name == kCurrentLineName) {
        return {number, std::nullopt};
      }
      const auto found = symbols_.find(name);
      if (found == symbols_.end()) {
        return {0, EvaluationError{column, "undefined label " + quote(name)}};
      }
      const Symbol& symbol = found->second;
      if (symbol.kind == Symbol::Kind::Equ) {
        return equValue(symbol.index);
      }
      return {static_cast<std::int64_t>(symbol.index) - static_cast<std::int64_t>(number), std::nullopt};
    };
    const Evaluation evaluation = evaluate(expression, resolve);
    if (evaluation.error) {
      report(line, *evaluation.error);
      return std::nullopt;
    }
    const std::int64_t size = coreSize_;
    return static_cast<std::uint32_t>((evaluation.value % size + size) % size);
  }

  // Second pass. One operand is the B operand of DAT and the A operand of
  // every other opcode; a missing operand is #0 for DAT and $0 otherwise.
  void assembleInstructions() {
    result_.words.assign(sites_.size(), kEmptyInstruction);
    for (const InstructionSite& site : sites_) {
      const Statement& statement = *site.statement;
      if (statement.broken) {
        continue;
      }
      const bool dat = statement.opcode == Opcode::DAT;
      const AddressMode missing = dat ? AddressMode::Immediate : AddressMode::Direct;
      const Operand* a = nullptr;
      const Operand* b = nullptr;
      const auto& operands = statement.operands;
      if (operands.size() == 2) {
        a = &operands[0];
        b = &operands[1];
      } else if (operands.size() == 1) {
        (dat ? b : a) = &operands[0];
      }

      const std::optional<std::uint32_t> aField = a ? operandValue(a->value, site.number, statement.line) : 0;
      const std::optional<std::uint32_t> bField = b ? operandValue(b->value, site.number, statement.line) : 0;
      if (!aField || !bField) {
        continue;
      }
      const AddressMode aMode = a ? a->mode : missing;
      const AddressMode bMode = b ? b->mode : missing;
      const Modifier modifier = statement.modifier.value_or(defaultModifier(statement.opcode, aMode, bMode));
      result_.words[site.number] = makeInstruction(statement.opcode, modifier, aMode, *aField, bMode, *bField);
    }
  }

  // ORG and END may name any instruction; all that name one must agree.
  void findStart() {
    const Statement* first = nullptr;
    for (const Statement& statement : statements_) {
      const bool start = statement.kind == StatementKind::Org || statement.kind == StatementKind::End;
      if (!start || statement.broken || statement.operands.empty()) {
        continue;
      }
      const Operand& operand = statement.operands.front();
      const std::optional<std::uint32_t> offset = operandValue(operand.value, 0, statement.line);
      if (!offset) {
        continue;
      }
      const std::string name = statement.kind == StatementKind::Org ? "ORG" : "END";
      if (*offset >= sites_.size() && !sites_.empty()) {
        error(statement.line, operand.column,
              name + " names instruction " + std::to_string(*offset) + ", but the program has " +
                  std::to_string(sites_.size()));
      } else if (first && *offset != result_.start) {
        error(statement.line, operand.column,
              name + " names instruction " + std::to_string(*offset) + ", but line " + std::to_string(first->line) +
                  " named instruction " + std::to_string(result_.start));
      } else if (!first) {
        first = &statement;
        result_.start = *offset;
        result_.startLine = statement.line;
        result_.startColumn = operand.column;
      }
    }
  }

  void checkSize() {
    if (sites_.empty()) {
      error(std::max(endLine_, 1), endColumn_, "no instruction to assemble");
    } else if (sites_.size() > rules::kProgramCapacity) {
      const Statement& first = *sites_[rules::kProgramCapacity].statement;
      result_.diagnostics.push_back(
          {Diagnostic::Severity::Warning, first.line, first.column,
           "the program has " + std::to_string(sites_.size()) + " instructions; the emulator loads only the first " +
               std::to_string(rules::kProgramCapacity)});
    }
  }

  std::uint32_t coreSize_;
  std::unordered_map<std::string_view, std::int64_t> constants_;
  bool nameGiven_ = false;
  bool authorGiven_ = false;
  Assembly result_;
  std::vector<Statement> statements_;
  std::unordered_map<std::string_view, Symbol> symbols_;
  std::vector<EquDefinition> equs_;
  std::vector<InstructionSite> sites_;
  int endLine_ = 0;
  int endColumn_ = 1;
};

}  // namespace

bool Assembly::succeeded() const {
  return std::none_of(diagnostics.begin(), diagnostics.end(),
                      [](const Diagnostic& d) { return d.severity == Diagnostic::Severity::Error; });
}

Assembly assemble(std::string_view source, const AssemblyOptions& options) { return Assembler(options).run(source); }

Assembly assemble(std::string_view source, std::uint32_t coreSize) {
  AssemblyOptions options;
  options.coreSize = coreSize;
  return assemble(source, options);
}
