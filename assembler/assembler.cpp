#include "assembler.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "instruction_set.h"
#include "modular.h"
#include "parser.h"
#include "rules.h"
#include "source_lines.h"
#include "token_stream.h"
#include "version.h"

namespace {

// The number of instructions before the one being assembled.
constexpr std::string_view kCurrentLineName = "CURLINE";

// Repetitions may read at most this many lines in all, whatever their counts.
constexpr std::size_t kMaxRepeatedLines = 65536;
// FOR blocks nest at most this deep, so that reading them, which recurses,
// has a bounded depth.
constexpr int kMaxForNesting = 64;
// EQU texts may add at most this many tokens in all, and more for a longer
// source: a bound on the work of names that double at every level.
constexpr std::size_t kSubstitutionBudget = std::size_t{1} << 20;
constexpr std::size_t kSubstitutionsPerSourceByte = 4;

// The lines of names of several lines may add at most this much text in all
// where they are used.
constexpr std::size_t kMaxCopiedBytes = std::size_t{1} << 24;

// The work that suggestions for misspelt names may take in all, counted in
// pairs of characters compared (a fraction of a second).
constexpr std::size_t kSuggestionWork = std::size_t{1} << 28;

constexpr std::uint32_t kTopLevel = std::numeric_limits<std::uint32_t>::max();

// The names that every program may use, and their values: those of the
// settings it is assembled for.
std::unordered_map<std::string_view, std::int64_t> predefinedNames(const AssemblyOptions& options) {
  const HillSettings& settings = options.settings;
  return {
      {"CORESIZE", options.coreSize},
      {"MAXPROCESSES", settings.maxProcesses},
      {"MAXCYCLES", settings.maxCycles},
      {"MAXLENGTH", settings.maxLength},
      {"MINDISTANCE", settings.minDistance},
      {"PSPACESIZE", settings.pSpaceSize},
      {"WARRIORS", 2},
      {"ROUNDS", 1},
      {"VERSION", kVersionNumber},
  };
}

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct Label {
  std::uint32_t instruction = 0;  // the instruction it names, counting from 0
  int line = 0;
  bool used = false;  // some expression uses it
};

// One repetition of a FOR block: the value of its counter.
struct Repetition {
  std::uint32_t outer = kTopLevel;  // the repetition that the FOR line was read in
  std::string counter;              // empty when the FOR names none
  std::int64_t value = 0;
  int forLine = 0;
};

// A line as read in one repetition (or at the top level).
struct Reading {
  std::uint32_t line = 0;  // index into the source lines
  std::uint32_t repetition = kTopLevel;
};

struct InstructionSite {
  Reading reading;
  bool broken = false;
};

struct PositionedReading {
  Reading reading;
  std::uint32_t position = 0;  // the number of instructions before it
  int column = 1;              // where its text starts
};

struct LoneWord {
  std::string name;
  int line = 0;
  int column = 0;
};

// Assembles in passes over the source lines:
//  1. collects the EQU names, the name and author, and which ROF ends each FOR;
//  2. reads the lines, repeating FOR blocks, and gives every label its
//     instruction;
//  3. evaluates the operands of every instruction, where labels may be used
//     before the line that defines them;
//  4. finds the start, checks the assertions and warns of lone words.
class Assembler {
 public:
  Assembler(std::string_view source, const AssemblyOptions& options)
      : lines_(source),
        coreSize_(options.coreSize),
        settings_(options.settings),
        hillArithmetic_(options.hillArithmetic),
        constants_(predefinedNames(options)),
        budget_(kSubstitutionBudget + kSubstitutionsPerSourceByte * source.size()) {
    for (const Definition& definition : options.definitions) {
      constants_[definition.name] = definition.value;
    }
    substitutions_.equs = &equs_;
    substitutions_.budget = &budget_;
  }

  Assembly run() {
    const std::size_t first = lines_.programStart();
    copyLinesOfNames(first);
    collect(first);
    findCycles();
    read(first, std::min(endIndex_ + 1, lines_.size()), kTopLevel, 0);
    // The names of EQU lines in FOR blocks, defined as the blocks were read.
    findCycles();
    assembleInstructions();
    findStart();
    findPin();
    checkAssertions();
    warnOfLoneWords();
    checkSize();
    if (!result_.needs94) {
      result_.words.reserve(result_.instructions.size());
      for (const DecodedInstruction& instruction : result_.instructions) {
        result_.words.push_back(instruction.word());
      }
    }
    const auto named = std::partition_point(result_.labels.begin(), result_.labels.end(),
                                            [&](const LabelEntry& label) { return label.instruction < sites_.size(); });
    result_.labels.erase(named, result_.labels.end());
    // Places in lines joined by '\' are those of the file.
    for (Diagnostic& diagnostic : result_.diagnostics) {
      std::tie(diagnostic.line, diagnostic.column) = lines_.locate(diagnostic.line, diagnostic.column);
      if (auto& note = diagnostic.note) std::tie(note->line, note->column) = lines_.locate(note->line, note->column);
    }
    if (result_.startLine != 0) {
      std::tie(result_.startLine, result_.startColumn) = lines_.locate(result_.startLine, result_.startColumn);
    }
    for (std::optional<Needs94>* place : {&result_.needs94, &result_.onlyZunak}) {
      if (*place) std::tie((*place)->line, (*place)->column) = lines_.locate((*place)->line, (*place)->column);
    }
    // By place; a message that a repeated line gives again is left out.
    auto& diagnostics = result_.diagnostics;
    std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return std::pair(a.line, a.column) < std::pair(b.line, b.column);
    });
    diagnostics.erase(std::unique(diagnostics.begin(), diagnostics.end(),
                                  [](const Diagnostic& a, const Diagnostic& b) {
                                    return a.severity == b.severity && a.line == b.line && a.column == b.column &&
                                           a.message == b.message;
                                  }),
                      diagnostics.end());
    return std::move(result_);
  }

 private:
  void error(int line, int column, std::string message) {
    result_.diagnostics.push_back({Diagnostic::Severity::Error, line, column, std::move(message)});
  }

  // Reports the errors of one line read in one repetition. A line that a FOR
  // repeats reports the errors of one repetition only, the first that has
  // any, and says which repetition that was.
  LineReporter reporter(const Reading& reading, Diagnostic::Severity severity = Diagnostic::Severity::Error) {
    return [this, reading, severity](int column, std::string message, const Token* at) {
      const int line = lines_.number(reading.line);
      if (at && at->definition && severity == Diagnostic::Severity::Error) {
        reportInText(*at, std::move(message), line);
        return;
      }
      if (at && at->via) {
        message += " (in " + quote(at->via->name) + ", defined on line " + std::to_string(at->via->line) + ")";
      }
      if (reading.repetition != kTopLevel) {
        auto& reported = severity == Diagnostic::Severity::Error ? repeatedErrors_ : repeatedWarnings_;
        const auto [first, inserted] = reported.emplace(reading.line, reading.repetition);
        if (!inserted && first->second != reading.repetition) {
          return;
        }
        const Repetition& repetition = repetitions_[reading.repetition];
        message += " (in repetition " + std::to_string(repetition.value) + " of the FOR on line " +
                   std::to_string(repetition.forLine) + ")";
      }
      result_.diagnostics.push_back({severity, line, column, std::move(message)});
    };
  }

  // An error of an EQU text is shown where the text stands, once, with the
  // first line that uses it: the fault is there, whichever line uses it.
  void reportInText(const Token& at, std::string message, int useLine) {
    const EquDefinition& text = *at.definition;
    if (!textErrors_.emplace(text.line, at.textColumn, message).second) {
      return;
    }
    message += " (in the text of " + quote(text.name) + ", used on line " + std::to_string(useLine) + ")";
    const EquDefinition& used = at.via ? *at.via : text;
    result_.diagnostics.push_back({Diagnostic::Severity::Error, text.line, at.textColumn, std::move(message),
                                   Diagnostic::Note{useLine, at.column, quote(used.name) + " is used here"}});
  }

  static LineReporter silent() {
    return [](int, std::string, const Token*) {};
  }

  std::vector<Counter> countersOf(std::uint32_t repetition) const {
    std::vector<Counter> counters;
    for (; repetition != kTopLevel; repetition = repetitions_[repetition].outer) {
      const Repetition& r = repetitions_[repetition];
      if (!r.counter.empty()) {
        counters.push_back({r.counter, r.value});
      }
    }
    std::reverse(counters.begin(), counters.end());
    return counters;
  }

  // Pass 1: EQU definitions outside FOR blocks, which count wherever they
  // stand; the name and author; the ROF of every FOR; and the END, after
  // which nothing is read. An EQU line in a FOR block defines its names when
  // a repetition reads it, so that a block of count 0 defines nothing.
  void collect(std::size_t first) {
    const std::vector<Counter> none;
    std::vector<std::size_t> openFors;
    endIndex_ = lines_.size();
    for (std::size_t i = first; i < lines_.size(); ++i) {
      const std::string_view text = lines_.text(i);
      readNameAndAuthor(text);
      TokenStream stream(text, 1, substitutions_, none);
      std::vector<Diagnostic> problems;
      StatementParser parser(stream, [&](int column, std::string message, const Token*) {
        problems.push_back({Diagnostic::Severity::Error, lines_.number(i), column, std::move(message)});
      });
      const Head head = parser.parseHead();
      switch (head.kind) {
        case StatementKind::Equ:
          if (head.labels.empty() && continuations_.contains(i)) {
            break;
          }
          if (!head.labels.empty()) {
            const std::size_t more = continuationsAfter(i);
            if (more > 0) textLines_[i] = 1 + more;
            for (std::size_t k = 1; k <= more; ++k) continuations_.insert(i + k);
          }
          if (!openFors.empty()) {
            break;
          }
          equsOutsideBlocks_.insert(i);
          result_.diagnostics.insert(result_.diagnostics.end(), problems.begin(), problems.end());
          if (!head.broken) {
            defineEqu(head, text, i, [&](int column, std::string message, const Token*) {
              error(lines_.number(i), column, std::move(message));
            });
          }
          break;
        case StatementKind::For:
          openFors.push_back(i);
          break;
        case StatementKind::Rof:
          if (openFors.empty()) {
            strayRofs_.insert(i);
          } else {
            rofOf_[openFors.back()] = i;
            openFors.pop_back();
          }
          break;
        case StatementKind::End:
          // An END inside a FOR block ends the source only when a
          // repetition reaches it.
          if (openFors.empty()) {
            endIndex_ = i;
            return;
          }
          break;
        default:
          break;
      }
    }
  }

  void readNameAndAuthor(std::string_view text) {
    if (const auto name = commentField(text, "name"); name && !nameGiven_) {
      result_.name = *name;
      nameGiven_ = true;
    }
    if (const auto author = commentField(text, "author"); author && !authorGiven_) {
      result_.author = *author;
      authorGiven_ = true;
    }
  }

  // The EQU lines without a name right after line `index`: they go on with
  // the text of the names before it, one line each.
  std::size_t continuationsAfter(std::size_t index) const {
    std::size_t count = 0;
    while (index + count + 1 < lines_.size() && equColumn(index + count + 1)) ++count;
    return count;
  }

  // The column of EQU on a line that starts with it; nothing on any other.
  std::optional<int> equColumn(std::size_t index) const {
    Lexer lexer(lines_.text(index));
    const Token first = lexer.next();
    if (first.kind != TokenKind::Identifier || first.text.size() != 3 || !isReservedWord(first.text) ||
        !(first.text[0] == 'E' || first.text[0] == 'e') || lexer.next().is(':')) {
      return std::nullopt;
    }
    return first.column;
  }

  // A line of a text of several lines: the line as written, blanked up to
  // the end of its EQU, so that the text keeps its line and columns.
  SourceLines::Copy textLine(std::size_t index, int equColumn) const {
    std::string text(lines_.text(index));
    const std::size_t blanked = std::min(text.size(), static_cast<std::size_t>(equColumn - 1) + 3);
    std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(blanked), ' ');
    return {std::move(text), lines_.number(index)};
  }

  // Names of several lines. Every line that holds such a name alone (after
  // labels, if any) is replaced by copies of the lines of its text, which
  // keep the numbers and columns of the lines they come from, so that
  // messages about them point into the text; its labels keep a line of
  // their own before them, with a ':' so that they are no FOR counter.
  void copyLinesOfNames(std::size_t first) {
    const EquTable none;
    std::size_t unbounded = std::numeric_limits<std::size_t>::max();
    const Substitutions plain{&none, &unbounded};
    const std::vector<Counter> counters;
    std::unordered_map<std::string_view, std::vector<SourceLines::Copy>> texts;
    for (std::size_t i = first; i < lines_.size(); ++i) {
      TokenStream stream(lines_.text(i), 1, plain, counters);
      const Head head = StatementParser(stream, silent()).parseHead();
      if (head.kind != StatementKind::Equ || head.labels.empty()) continue;
      const std::size_t more = continuationsAfter(i);
      if (more == 0) continue;
      std::vector<SourceLines::Copy> copies{textLine(i, head.column)};
      for (std::size_t k = 1; k <= more; ++k) copies.push_back(textLine(i + k, *equColumn(i + k)));
      for (const LabelDefinition& name : head.labels) texts.try_emplace(name.name, copies);
      i += more;
    }
    if (texts.empty()) return;
    std::vector<std::pair<std::size_t, std::vector<SourceLines::Copy>>> replacements;
    std::size_t copied = 0;
    for (std::size_t i = first; i < lines_.size(); ++i) {
      const std::string_view text = lines_.text(i);
      Lexer lexer(text);
      Token last;
      bool named = false;
      bool colon = false;
      for (Token token = lexer.next(); token.kind != TokenKind::End; token = lexer.next()) {
        // Labels are no opcodes: "DAT name" is an operand, not a use of the lines.
        if (named && isReservedWord(last.text)) break;
        named = token.kind == TokenKind::Identifier;
        if (!named && !(token.is(':') && !colon && last.kind == TokenKind::Identifier)) break;
        colon = token.is(':');
        last = std::move(token);
      }
      const auto found = named ? texts.find(last.text) : texts.end();
      if (found == texts.end()) continue;
      std::vector<SourceLines::Copy> copies;
      const std::string labels(text.substr(0, static_cast<std::size_t>(last.column - 1)));
      if (labels.find_first_not_of(" \t\v\f") != std::string::npos) {
        const bool endsInColon = labels.substr(0, labels.find_last_not_of(" \t\v\f") + 1).ends_with(':');
        copies.push_back({endsInColon ? labels : labels + ":", lines_.number(i)});
      }
      for (const SourceLines::Copy& line : found->second) copied += line.text.size();
      if (copied > kMaxCopiedBytes) {
        error(lines_.number(i), last.column,
              "names of several lines put more than " + std::to_string(kMaxCopiedBytes) + " bytes in place of their uses");
        replacements.emplace_back(i, std::vector<SourceLines::Copy>{});
        break;
      }
      copies.insert(copies.end(), found->second.begin(), found->second.end());
      replacements.emplace_back(i, std::move(copies));
    }
    lines_.replaceLines(std::move(replacements));
  }

  // A name that the program defines may not be predefined.
  bool checkNotPredefined(std::string_view name, int line, int column) {
    if (constants_.contains(name) || name == kCurrentLineName) {
      error(line, column, quote(name) + " is predefined and cannot be redefined");
      return false;
    }
    return true;
  }

  // Gives each name before EQU the text after it. A line in a FOR block
  // (`inBlock`) may be read again by another repetition, and its names then
  // keep their first definition; they are kept here, since they may have
  // been glued together from counters.
  void defineEqu(const Head& head, std::string_view text, std::size_t index, const LineReporter& report,
                 bool inBlock = false) {
    const int line = lines_.number(index);
    if (head.labels.empty()) {
      report(head.column, "EQU needs a name before it", nullptr);
      return;
    }
    // The text: after the word EQU up to a comment, without blanks around it.
    constexpr std::string_view kBlanks = " \t\v\f";
    std::size_t start = static_cast<std::size_t>(head.column - 1) + 3;
    std::size_t end = std::min(text.find(';', start), text.size());
    start = std::min(text.find_first_not_of(kBlanks, start), end);
    while (end > start && kBlanks.find(text[end - 1]) != std::string_view::npos) --end;
    for (const LabelDefinition& name : head.labels) {
      if (!checkNotPredefined(name.name, line, name.column)) {
        continue;
      }
      if (const auto found = equs_.find(name.name); found != equs_.end()) {
        if (!inBlock || found->second.line != line) {
          report(name.column,
                 "duplicate name " + quote(name.name) + ", first defined on line " + std::to_string(found->second.line),
                 nullptr);
        }
        continue;
      }
      if (const auto label = labels_.find(name.name); label != labels_.end()) {
        report(name.column,
               "duplicate name " + quote(name.name) + ", first defined on line " + std::to_string(label->second.line),
               nullptr);
        continue;
      }
      const std::string_view key = inBlock ? std::string_view(ownedNames_.emplace_back(name.name)) : name.name;
      equOrder_.push_back(key);
      const auto lines = textLines_.find(index);
      equs_[key] = {key, text.substr(start, end - start), line, name.column, static_cast<int>(start) + 1,
                    lines == textLines_.end() ? 1 : lines->second, false};
    }
  }

  // A name whose text leads back to itself is an error at its definition,
  // naming the definition that closes the circle; none of the names of the
  // circle is expanded.
  void findCycles() {
    std::unordered_map<std::string_view, std::vector<std::string_view>> uses;
    for (const std::string_view name : equOrder_) {
      Lexer lexer(equs_[name].text);
      for (Token token = lexer.next(); token.kind != TokenKind::End && token.kind != TokenKind::Error;
           token = lexer.next()) {
        if (token.kind == TokenKind::Identifier && equs_.contains(token.text)) {
          uses[name].push_back(token.text);
        }
      }
    }
    enum class State { New, Open, Done };
    std::unordered_map<std::string_view, State> state;
    // The names of an earlier search were reported already.
    for (std::size_t i = 0; i < cyclesChecked_; ++i) state[equOrder_[i]] = State::Done;
    for (std::size_t i = cyclesChecked_; i < equOrder_.size(); ++i) {
      const std::string_view root = equOrder_[i];
      if (state[root] != State::New) continue;
      // Depth first, without recursion: each entry is a name and how many of
      // its uses were followed.
      std::vector<std::pair<std::string_view, std::size_t>> path{{root, 0}};
      state[root] = State::Open;
      while (!path.empty()) {
        auto& [name, next] = path.back();
        const std::vector<std::string_view>& targets = uses[name];
        if (next == targets.size()) {
          state[name] = State::Done;
          path.pop_back();
          continue;
        }
        const std::string_view target = targets[next++];
        if (state[target] == State::New) {
          state[target] = State::Open;
          path.emplace_back(target, 0);
        } else if (state[target] == State::Open) {
          reportCycle(path, target);
        }
      }
    }
    cyclesChecked_ = equOrder_.size();
  }

  void reportCycle(const std::vector<std::pair<std::string_view, std::size_t>>& path, std::string_view target) {
    EquDefinition& start = equs_[target];
    const EquDefinition& closing = equs_[path.back().first];
    if (&start == &closing) {
      error(start.line, start.column, quote(start.name) + " is used in its own text");
    } else {
      error(start.line, start.column,
            quote(start.name) + " refers to itself through " + quote(closing.name) + " on line " +
                std::to_string(closing.line));
    }
    bool inCycle = false;
    for (const auto& [name, next] : path) {
      inCycle = inCycle || name == target;
      if (inCycle) equs_[name].broken = true;
    }
  }

  // What the expressions of `reading` are evaluated with at `position` (the
  // number of instructions before it). `laterLabels` tells whether labels
  // defined on later lines are known. The variables a to z keep their
  // values from one expression to the next: FOR counts are evaluated as the
  // lines are read, then the operands in the order of the instructions,
  // then the rest.
  Evaluation evaluation(std::uint32_t position, bool laterLabels, const Reading& reading) {
    Evaluation evaluation;
    evaluation.resolve = [this, position, laterLabels](std::string_view name) -> NameValue {
      if (const auto constant = constants_.find(name); constant != constants_.end()) {
        return {constant->second, std::nullopt, std::nullopt};
      }
      if (name == kCurrentLineName) {
        return {position, std::nullopt, std::nullopt};
      }
      const auto found = labels_.find(name);
      if (found == labels_.end() && isVariableName(name)) {
        const auto [value, hills] = variables_[static_cast<std::size_t>(name[0] - 'a')];
        return {value, std::nullopt, hills};
      }
      if (found == labels_.end()) {
        return {0,
                EvaluationError{"undefined label " + quote(name) +
                                (laterLabels ? "" : " (a FOR count uses only labels of earlier lines)") +
                                didYouMean(closestName(name))},
                std::nullopt};
      }
      found->second.used = true;
      return {static_cast<std::int64_t>(found->second.instruction) - static_cast<std::int64_t>(position),
              std::nullopt, std::nullopt};
    };
    evaluation.assign = [this](std::string_view name, std::int64_t value,
                               std::int64_t hills) -> std::optional<EvaluationError> {
      if (constants_.contains(name) || name == kCurrentLineName) {
        return EvaluationError{quote(name) + " is predefined, not a variable"};
      }
      if (labels_.contains(name)) {
        return EvaluationError{quote(name) + " is a label, not a variable"};
      }
      if (!isVariableName(name)) {
        return EvaluationError{"only a variable (a to z) can be assigned, not " + quote(name)};
      }
      variables_[static_cast<std::size_t>(name[0] - 'a')] = {value, hills};
      return std::nullopt;
    };
    evaluation.hillArithmetic = hillArithmetic_;
    evaluation.rowReadsHills = settings_.arithmetic == Arithmetic::hills;
    evaluation.warn = reporter(reading, Diagnostic::Severity::Warning);
    return evaluation;
  }

  // The defined name that a misspelt one most likely meant. Comparing costs
  // up to the length of the name times two thirds of it for every name
  // defined, so a source with very many or very long undefined names gets
  // no more suggestions once a bounded amount of work is spent.
  ClosestName closestName(std::string_view name) {
    ClosestName closest(name, false);
    const std::size_t candidates = labels_.size() + equs_.size() + constants_.size() + 1;
    const std::size_t work = candidates * (name.size() + 1) * (2 * (name.size() / 3) + 3);
    if (work <= kSuggestionWork - suggestionWork_) {
      suggestionWork_ += work;
      for (const auto& [label, value] : labels_) closest.consider(label);
      for (const auto& [equ, definition] : equs_) closest.consider(equ);
      for (const auto& [constant, value] : constants_) closest.consider(constant);
      closest.consider(kCurrentLineName);
    }
    return closest;
  }

  // Pass 2: reads lines begin to end in one repetition.
  void read(std::size_t begin, std::size_t end, std::uint32_t repetition, int depth) {
    const std::vector<Counter> counters = countersOf(repetition);
    // A word alone on the line before a FOR that names no counter (without
    // ':') is its counter as well as a label.
    std::optional<LoneWord> lastLone;
    for (std::size_t i = begin; i < end && !ended_; ++i) {
      const Reading reading{static_cast<std::uint32_t>(i), repetition};
      if (repetition != kTopLevel && ++repeatedLines_ > kMaxRepeatedLines) {
        error(repetitions_[repetition].forLine, 1,
              "FOR blocks repeat more than " + std::to_string(kMaxRepeatedLines) + " lines in all");
        ended_ = true;
        return;
      }
      const std::string_view text = lines_.text(i);
      int column = 1;
      if (commentField(text, "assert", &column)) {
        assertions_.push_back({reading, static_cast<std::uint32_t>(sites_.size()), column});
        continue;
      }
      TokenStream stream(text, 1, substitutions_, counters);
      StatementParser parser(stream, reporter(reading));
      const Head head = parser.parseHead();
      const std::optional<LoneWord> lone = std::exchange(lastLone, std::nullopt);
      switch (head.kind) {
        case StatementKind::Empty:
          break;
        case StatementKind::Equ:
          if (!equsOutsideBlocks_.contains(i) && !continuations_.contains(i) && !head.broken) {
            defineEqu(head, text, i, reporter(reading), true);
          }
          break;
        case StatementKind::Rof:
          if (strayRofs_.contains(i)) {
            error(lines_.number(i), head.column, "ROF without a FOR before it");
          }
          break;
        case StatementKind::End:
          // Its labels name the word after the last instruction.
          defineLabels(head, reading);
          ended_ = true;
          endLine_ = lines_.number(i);
          endColumn_ = head.column;
          if (!head.broken) starts_.push_back({reading, 0, head.column});
          break;
        case StatementKind::Pin:
          defineLabels(head, reading);
          if (!head.broken) pins_.push_back({reading, static_cast<std::uint32_t>(sites_.size()), head.column});
          break;
        case StatementKind::Org:
          defineLabels(head, reading);
          if (!head.broken) starts_.push_back({reading, 0, head.column});
          break;
        case StatementKind::For: {
          std::string counter;
          if (!head.labels.empty()) {
            counter = head.labels.back().name;
          } else if (lone) {
            counter = lone->name;
            // Used as the counter, it is no mistyped opcode.
            std::erase_if(loneWords_, [&](const LoneWord& word) { return word.line == lone->line; });
          }
          i = repeat(head, parser, reading, depth, counter);
          break;
        }
        case StatementKind::LabelsOnly:
          defineLabels(head, reading);
          if (head.labels.size() == 1 && !head.labels.front().colon && !head.broken) {
            lastLone = LoneWord{std::string(head.labels.front().name), lines_.number(i), head.labels.front().column};
          }
          break;
        case StatementKind::Instruction:
          defineLabels(head, reading);
          sites_.push_back({reading, head.broken});
          break;
      }
      if (head.kind == StatementKind::Empty) {
        lastLone = lone;
      }
    }
  }

  // Reads the block of a FOR line as often as its count says; returns the
  // index of its ROF line, where reading goes on.
  std::size_t repeat(const Head& head, StatementParser& parser, const Reading& reading, int depth,
                     const std::string& counter) {
    const int line = lines_.number(reading.line);
    const auto rof = rofOf_.find(reading.line);
    if (rof == rofOf_.end()) {
      // Reported once; the lines after it are read as if it were not there.
      if (reading.repetition == kTopLevel) error(line, head.column, "FOR without a ROF after it");
      return reading.line;
    }
    const std::size_t blockLines = rof->second - reading.line - 1;
    if (head.broken) {
      return rof->second;
    }
    if (head.labels.size() > 1) {
      // The last name is the counter; the ones before it name the first
      // instruction that the block produces.
      Head labels = head;
      labels.labels.pop_back();
      defineLabels(labels, reading);
    }
    std::optional<std::int64_t> count;
    int column = 0;
    const Evaluation countEvaluation = evaluation(static_cast<std::uint32_t>(sites_.size()), false, reading);
    if (!parser.parseExpression(countEvaluation, count, column) || !count) {
      return rof->second;
    }
    const std::size_t allowed = kMaxRepeatedLines - std::min(repeatedLines_, kMaxRepeatedLines);
    if (*count < 0) {
      reporter(reading)(column, "FOR count " + std::to_string(*count) + " is negative", nullptr);
    } else if (blockLines > 0 && static_cast<std::uint64_t>(*count) > allowed / blockLines) {
      reporter(reading)(column,
                        "FOR count " + std::to_string(*count) + " would repeat more than " +
                            std::to_string(kMaxRepeatedLines) + " lines in all",
                        nullptr);
    } else if (*count > 0 && depth == kMaxForNesting) {
      reporter(reading)(head.column, "FOR blocks nested more than " + std::to_string(kMaxForNesting) + " deep",
                        nullptr);
    } else if (blockLines > 0) {
      for (std::int64_t value = 1; value <= *count && !ended_; ++value) {
        repetitions_.push_back({reading.repetition, counter, value, line});
        read(reading.line + 1, rof->second, static_cast<std::uint32_t>(repetitions_.size() - 1), depth + 1);
      }
    }
    return rof->second;
  }

  // Labels name the next instruction, which is the one on their line or
  // the first one after it.
  void defineLabels(const Head& head, const Reading& reading) {
    const int line = lines_.number(reading.line);
    const auto instruction = static_cast<std::uint32_t>(sites_.size());
    for (const LabelDefinition& definition : head.labels) {
      if (!checkNotPredefined(definition.name, line, definition.column)) {
        continue;
      }
      const LineReporter report = reporter(reading);
      if (const auto equ = equs_.find(definition.name); equ != equs_.end()) {
        if (equ->second.lines > 1) {
          report(definition.column,
                 quote(definition.name) + " stands for " + std::to_string(equ->second.lines) +
                     " lines, which replace it only on a line of its own in the file",
                 nullptr);
        } else if (equ->second.line > line) {
          error(equ->second.line, equ->second.column,
                "duplicate name " + quote(definition.name) + ", first defined on line " + std::to_string(line));
        } else {
          report(definition.column,
                 "duplicate label " + quote(definition.name) + ", first defined on line " +
                     std::to_string(equ->second.line),
                 nullptr);
        }
        continue;
      }
      if (const auto found = labels_.find(definition.name); found != labels_.end()) {
        report(definition.column,
               "duplicate label " + quote(definition.name) + ", first defined on line " +
                   std::to_string(found->second.line),
               nullptr);
        continue;
      }
      if (definition.name.size() > rules::kMaxLabelLength) {
        // Reported, but still defined so that its uses raise no further errors.
        report(definition.column,
               "label of " + std::to_string(definition.name.size()) + " characters is too long (at most " +
                   std::to_string(rules::kMaxLabelLength) + ")",
               nullptr);
      }
      std::string name(definition.name);
      labels_.emplace(name, Label{instruction, line, false});
      if (head.kind == StatementKind::LabelsOnly && head.labels.size() == 1 && !definition.colon) {
        loneWords_.push_back({name, line, definition.column});
      }
      result_.labels.push_back({std::move(name), instruction});
    }
  }

  // Pass 3. One operand is the B operand of DAT and the A operand of every
  // other opcode; a missing operand is #0 for DAT and $0 otherwise.
  void assembleInstructions() {
    result_.instructions.assign(sites_.size(), DecodedInstruction{});
    for (std::uint32_t number = 0; number < sites_.size(); ++number) {
      const InstructionSite& site = sites_[number];
      if (site.broken) {
        continue;
      }
      const std::vector<Counter> counters = countersOf(site.reading.repetition);
      TokenStream stream(lines_.text(site.reading.line), 1, substitutions_, counters);
      StatementParser parser(stream, reporter(site.reading));
      const Head head = parser.parseHead();
      std::vector<Operand> operands;
      if (!parser.parseOperands(evaluation(number, true, site.reading), operands)) {
        continue;
      }
      if (std::any_of(operands.begin(), operands.end(), [](const Operand& o) { return !o.value; })) {
        continue;
      }
      const bool dat = head.opcode == Opcode::DAT;
      Operand missing;
      missing.mode = dat ? AddressMode::Immediate : AddressMode::Direct;
      missing.value = 0;
      const Operand& a = operands.size() == 2 ? operands[0] : operands.size() == 1 && !dat ? operands[0] : missing;
      const Operand& b = operands.size() == 2 ? operands[1] : operands.size() == 1 && dat ? operands[0] : missing;
      const Modifier modifier = head.modifier.value_or(instruction_set::defaultModifier(head.opcode, a.mode, b.mode));
      const DecodedInstruction instruction{head.opcode, modifier, a.mode, residue(*a.value, coreSize_), b.mode,
                                            residue(*b.value, coreSize_)};
      result_.instructions[number] = instruction;
      const int line = lines_.number(site.reading.line);
      if (settings_.language == Language::redcode88) {
        checkLanguage88(head, {&a, &b}, site.reading);
      }
      if (head.opcode == Opcode::RET && !result_.onlyZunak) {
        result_.onlyZunak = Needs94{line, head.column, "the opcode RET"};
      }
      if (!instruction_set::inObjectFormat(head.opcode)) {
        noteNeeds94(line, head.column,
                    "the opcode " + std::string(*instruction_set::opcodeName(head.opcode, Rules::icws94)));
      }
      for (const Operand* operand : {&a, &b}) {
        if (!instruction_set::inObjectFormat(operand->mode)) {
          noteNeeds94(line, operand->column,
                      "the mode " + quote(std::string(1, *instruction_set::modeSymbol(operand->mode, Rules::icws94))));
        }
      }
    }
  }

  // The settings of the '88 hills take only the '88 language: its eleven
  // opcodes, the modes # $ @ <, and no modifiers.
  void checkLanguage88(const Head& head, std::initializer_list<const Operand*> operands, const Reading& reading) {
    static constexpr std::array<Opcode, 11> kOpcodes88{Opcode::DAT, Opcode::MOV, Opcode::ADD, Opcode::SUB,
                                                       Opcode::JMP, Opcode::JMZ, Opcode::JMN, Opcode::DJN,
                                                       Opcode::CMP, Opcode::SPL, Opcode::SLT};
    const LineReporter report = reporter(reading);
    const std::string language = " is not in the '88 language, the only one that the " +
                                 std::string(settings_.name) + " settings take";
    const bool seq = head.word.size() == 3 && (head.word[0] == 'S' || head.word[0] == 's') &&
                     (head.word[1] == 'E' || head.word[1] == 'e');
    if (seq || std::find(kOpcodes88.begin(), kOpcodes88.end(), head.opcode) == kOpcodes88.end()) {
      std::string name(seq ? "SEQ" : *instruction_set::opcodeName(head.opcode, Rules::icws94));
      report(head.column, "the opcode " + name + language, nullptr);
      return;
    }
    if (head.modifier) {
      report(head.modifierColumn, "the modifier ." + std::string(*instruction_set::modifierName(*head.modifier)) + language,
             nullptr);
      return;
    }
    for (const Operand* operand : operands) {
      if (operand->modeGiven && operand->mode > AddressMode::PreDecrement) {
        report(operand->column,
               "the mode " + quote(std::string(1, *instruction_set::modeSymbol(operand->mode, Rules::icws94))) + language,
               nullptr);
        return;
      }
    }
  }

  // Keeps the first place in the source that needs the '94 rules.
  void noteNeeds94(int line, int column, std::string what) {
    auto& first = result_.needs94;
    if (!first || std::pair(line, column) < std::pair(first->line, first->column)) {
      first = Needs94{line, column, std::move(what)};
    }
  }

  // ORG and END may name any instruction; all that name one must agree.
  void findStart() {
    const PositionedReading* first = nullptr;
    for (const PositionedReading& start : starts_) {
      const std::vector<Counter> counters = countersOf(start.reading.repetition);
      TokenStream stream(lines_.text(start.reading.line), 1, substitutions_, counters);
      const LineReporter report = reporter(start.reading);
      StatementParser parser(stream, report);
      const Head head = parser.parseHead();
      const bool org = head.kind == StatementKind::Org;
      const std::string name = org ? "ORG" : "END";
      std::vector<Operand> operands;
      if (!parser.parseOperands(evaluation(0, true, start.reading), operands)) {
        continue;
      }
      if (operands.empty()) {
        if (org) {
          reporter(start.reading, Diagnostic::Severity::Warning)(head.column, "ORG without an operand changes nothing",
                                                                 nullptr);
        }
        continue;
      }
      const Operand& operand = operands.front();
      if (operands.size() > 1) {
        report(operands[1].column, "extra operand: " + name + " takes one", nullptr);
      } else if (operand.modeGiven) {
        report(operand.column, name + " takes no addressing mode", nullptr);
      } else if (!operand.value) {
      } else if (const std::uint32_t index = residue(*operand.value, coreSize_); index >= sites_.size() && !sites_.empty()) {
        report(operand.column,
               name + " names instruction " + std::to_string(index) + ", but the program has " +
                   std::to_string(sites_.size()),
               nullptr);
      } else if (first && index != result_.start) {
        report(operand.column,
               name + " names instruction " + std::to_string(index) + ", but line " +
                   std::to_string(lines_.number(first->reading.line)) + " named instruction " +
                   std::to_string(result_.start),
               nullptr);
      } else if (!first) {
        first = &start;
        result_.start = index;
        result_.startLine = lines_.number(start.reading.line);
        result_.startColumn = operand.column;
      }
    }
  }

  // PIN lines: each names the P-space identifier, and all must agree.
  void findPin() {
    const PositionedReading* first = nullptr;
    for (const PositionedReading& pin : pins_) {
      const std::vector<Counter> counters = countersOf(pin.reading.repetition);
      TokenStream stream(lines_.text(pin.reading.line), 1, substitutions_, counters);
      const LineReporter report = reporter(pin.reading);
      StatementParser parser(stream, report);
      parser.parseHead();
      std::vector<Operand> operands;
      if (!parser.parseOperands(evaluation(pin.position, true, pin.reading), operands)) {
        continue;
      }
      if (operands.empty()) {
        report(stream.peekPlain().column, "missing operand: PIN needs the P-space identifier", nullptr);
        continue;
      }
      const Operand& operand = operands.front();
      if (operands.size() > 1) {
        report(operands[1].column, "extra operand: PIN takes one", nullptr);
      } else if (operand.modeGiven) {
        report(operand.column, "PIN takes no addressing mode", nullptr);
      } else if (!operand.value) {
      } else if (first && *operand.value != *result_.pin) {
        report(operand.column,
               "PIN " + std::to_string(*operand.value) + " differs from PIN " + std::to_string(*result_.pin) +
                   " on line " + std::to_string(lines_.number(first->reading.line)),
               nullptr);
      } else if (settings_.language == Language::redcode88) {
        report(pin.column,
               "PIN is not in the '88 language, the only one that the " + std::string(settings_.name) +
                   " settings take",
               nullptr);
      } else if (!first) {
        first = &pin;
        result_.pin = *operand.value;
        noteNeeds94(lines_.number(pin.reading.line), pin.column, "PIN");
      }
    }
  }

  // ";assert EXPRESSION" lines, evaluated where they stand once every label
  // is known: false (0) is an error.
  void checkAssertions() {
    for (const PositionedReading& assertion : assertions_) {
      const std::vector<Counter> counters = countersOf(assertion.reading.repetition);
      const std::string_view line = lines_.text(assertion.reading.line);
      const std::string_view expression = line.substr(static_cast<std::size_t>(assertion.column - 1));
      TokenStream stream(expression, assertion.column, substitutions_, counters);
      const LineReporter report = reporter(assertion.reading);
      StatementParser parser(stream, report);
      std::optional<std::int64_t> value;
      int column = 0;
      if (parser.parseExpression(evaluation(assertion.position, true, assertion.reading), value, column) && value &&
          *value == 0) {
        report(assertion.column, "assertion failed: " + quote(*commentField(line, "assert")), nullptr);
      }
    }
  }

  // A word alone on its line is taken as a label; when nothing uses it, it
  // is more likely a mistyped opcode.
  void warnOfLoneWords() {
    std::unordered_set<int> warned;
    for (const LoneWord& word : loneWords_) {
      if (!labels_.find(word.name)->second.used && warned.insert(word.line).second) {
        result_.diagnostics.push_back({Diagnostic::Severity::Warning, word.line, word.column,
                                       quote(word.name) + " alone on its line is taken as a label, but nothing "
                                                          "uses it (a label is clearer with a ':')" +
                                           didYouMean(closestReservedWord(word.name))});
      }
    }
  }

  // A program longer than the emulator loads, or, with settings other than
  // the '88 ones, longer than their MAXLENGTH, is a warning at the first
  // instruction too many.
  void checkSize() {
    const std::int64_t maxLength = constants_.at("MAXLENGTH");
    if (sites_.empty()) {
      error(endLine_ ? endLine_ : lines_.lastNumber(), endColumn_, "no instruction to assemble");
    } else if (settings_.name != hills::kZunak.name && maxLength >= 0 &&
               sites_.size() > static_cast<std::uint64_t>(maxLength)) {
      warnAt(static_cast<std::size_t>(maxLength),
             "the program has " + std::to_string(sites_.size()) + " instructions; MAXLENGTH of the " +
                 std::string(settings_.name) + " settings is " + std::to_string(maxLength));
    } else if (sites_.size() > rules::kProgramCapacity) {
      warnAt(rules::kProgramCapacity, "the program has " + std::to_string(sites_.size()) +
                                          " instructions; the emulator loads only the first " +
                                          std::to_string(rules::kProgramCapacity));
    }
  }

  // A warning at the opcode of instruction `number`.
  void warnAt(std::size_t number, std::string message) {
    const Reading& site = sites_[number].reading;
    const std::vector<Counter> counters = countersOf(site.repetition);
    TokenStream stream(lines_.text(site.line), 1, substitutions_, counters);
    const int column = StatementParser(stream, silent()).parseHead().column;
    result_.diagnostics.push_back(
        {Diagnostic::Severity::Warning, lines_.number(site.line), column, std::move(message)});
  }

  SourceLines lines_;
  std::uint32_t coreSize_;
  HillSettings settings_;
  bool hillArithmetic_;
  std::unordered_map<std::string_view, std::int64_t> constants_;
  EquTable equs_;
  std::vector<std::string_view> equOrder_;  // the EQU names in the order of their lines
  std::size_t cyclesChecked_ = 0;           // the names of equOrder_ searched for cycles
  // EQU lines outside FOR blocks: the others define their names in pass 2,
  // where the names may be glued from counters.
  std::unordered_set<std::size_t> equsOutsideBlocks_;
  std::deque<std::string> ownedNames_;      // the names that those lines define
  // The variables a to z in C's reading and in the hills' reading.
  std::array<std::pair<std::int64_t, std::int64_t>, 26> variables_{};
  std::size_t budget_;
  Substitutions substitutions_;

  std::size_t endIndex_ = 0;                                // the END line, or the number of lines
  std::unordered_map<std::size_t, std::size_t> rofOf_;      // the ROF that ends each FOR
  std::unordered_set<std::size_t> strayRofs_;               // ROF lines without a FOR
  // A deque, which keeps its elements in place as it grows: the counters of
  // the lines being read (Counter) name the counters of repetitions stored
  // here, and a nested FOR adds repetitions while those lines are read.
  std::deque<Repetition> repetitions_;
  std::size_t repeatedLines_ = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> repeatedErrors_;  // line -> the repetition that reports
  std::unordered_map<std::uint32_t, std::uint32_t> repeatedWarnings_;
  std::size_t suggestionWork_ = 0;
  // EQU lines with the number of lines of their text, where it is more than
  // one, and the EQU lines without a name that go on with a text.
  std::unordered_map<std::size_t, std::size_t> textLines_;
  std::unordered_set<std::size_t> continuations_;
  std::set<std::tuple<int, int, std::string>> textErrors_;  // reported at an EQU text: line, column, message
  bool ended_ = false;
  int endLine_ = 0;
  int endColumn_ = 1;

  std::unordered_map<std::string, Label, NameHash, std::equal_to<>> labels_;
  std::vector<InstructionSite> sites_;
  std::vector<PositionedReading> starts_;
  std::vector<PositionedReading> assertions_;
  std::vector<PositionedReading> pins_;
  std::vector<LoneWord> loneWords_;
  bool nameGiven_ = false;
  bool authorGiven_ = false;
  Assembly result_;
};

}  // namespace

bool Assembly::succeeded() const {
  return std::none_of(diagnostics.begin(), diagnostics.end(),
                      [](const Diagnostic& d) { return d.severity == Diagnostic::Severity::Error; });
}

Assembly assemble(std::string_view source, const AssemblyOptions& options) {
  return Assembler(source, options).run();
}

Assembly assemble(std::string_view source, std::uint32_t coreSize) {
  AssemblyOptions options;
  options.coreSize = coreSize;
  return assemble(source, options);
}
