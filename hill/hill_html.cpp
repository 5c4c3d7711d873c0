/*
 * Builds the hill's web pages as strings of HTML from data that its callers have already gathered.
 * A page function puts a body together from small helpers for cells, links, history tables and the
 * submit form, then hands it to page, which wraps it in the head, style and header link. Text and
 * HTML are both std::string, so the split between them is a convention: page titles and
 * warriorLink names are plain text and get escaped inside, while cell contents, bodies and heads
 * are finished HTML. Free text has to pass through escapeHtml exactly once on its way.
 */
#include "hill_html.h"

#include <algorithm>

#include "hill_settings.h"
#include "rules.h"

namespace {

// The classes o1, o2 and ot are put together in pairPage from a round's outcome letter, and n
// marks numeric columns in cell; renaming one here means changing it there too.
constexpr const char* kStyle =
    "body{font-family:sans-serif;max-width:60em;margin:1em auto;padding:0 1em;color:#222}"
    "table{border-collapse:collapse}td,th{padding:.2em .6em;border-bottom:1px solid #ccc;text-align:left}"
    "td.n,th.n{text-align:right}pre{background:#f4f4f4;padding:.5em;overflow-x:auto}"
    "textarea{width:100%;font-family:monospace}header{margin-bottom:1em}"
    ".token{font-family:monospace;font-size:1.2em;background:#ffd;padding:.3em}"
    ".strip{line-height:0}.strip a{display:inline-block;width:.5em;height:1em;margin:0 1px 1px 0}"
    ".o1{background:#2a7}.o2{background:#c43}.ot{background:#bbb}"
    ".legend span{display:inline-block;width:.8em;height:.8em;margin:0 .3em 0 .8em;vertical-align:middle}";

// Both titles are escaped here, so callers pass them raw; escaping them earlier would show the
// entities to the reader. The body and head go in as they are.
std::string page(const std::string& hillTitle, const std::string& title, const std::string& body,
                 const std::string& head = "") {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         escapeHtml(title) + "</title>\n<style>" + kStyle + "</style>\n" + head + "</head>\n<body>\n<header><a href=\"/\">" +
         escapeHtml(hillTitle) + "</a></header>\n" + body + "</body>\n</html>\n";
}

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string per100(const Score& score) { return per100Text(score, 1); }

// "SCORE (PER 100 per 100 rounds)".
std::string scoreText(const Score& score) { return number(score.points) + " (" + per100(score) + " per 100 rounds)"; }

// The address of page `page` (from 0) of the list at `path`: the first has
// no number, the others their number as shown, from 1.
std::string pageAddress(const std::string& path, std::size_t page) {
  // The parameter counts from 0 and the address from 1, so page 2 becomes ?page=3.
  return page == 0 ? path : path + "?page=" + std::to_string(page + 1);
}

std::string warriorLink(std::int64_t id, const std::string& name) {
  return "<a href=\"/warriors/" + std::to_string(id) + "\">" + escapeHtml(name) + "</a>";
}

// Inserts its argument unescaped, because many cells hold links. Names and dates must be escaped
// by the caller.
std::string cell(const std::string& html, bool numeric = false) {
  return numeric ? "<td class=\"n\">" + html + "</td>" : "<td>" + html + "</td>";
}

// What happened, in words, with only ranks that the table had: a warrior
// pushed off at once never held the rank it was counted at.
std::string eventText(const HistoryRow& row) {
  // A missing rank prints as 0. The other events test their rank before calling this, so just a
  // "rank" row without one could show it.
  const auto rank = [](const std::optional<std::int64_t>& value) { return std::to_string(value.value_or(0)); };
  if (row.event == "entered") {
    return row.newRank ? "entered at rank " + rank(row.newRank) : "entered";
  }
  if (row.event == "rank") {
    return "rank " + rank(row.oldRank) + " \u2192 " + rank(row.newRank);
  }
  if (row.event == "pushed off") {
    return row.oldRank ? "pushed off at rank " + rank(row.oldRank) : "pushed off at once";
  }
  if (row.event == "removed") {
    return row.oldRank ? "removed by the operator at rank " + rank(row.oldRank) : "removed by the operator";
  }
  // The last case takes whatever event is not named above, so a new kind of event would read as a
  // replacement until it gets a branch.
  return row.oldRank ? "replaced at rank " + rank(row.oldRank) : "replaced";
}

// Whether the row is the entry of a warrior that the same submission
// pushed off at once: its "pushed off at once" tells it alone.
bool entryPushedOffAtOnce(const HistoryRow& row, const std::vector<HistoryRow>& rows) {
  // Looks for the partner row among the rows given: same warrior, same submission, "pushed off"
  // and no old rank. If that row is not in the list, the entry is shown, so callers pass the whole
  // group that they print.
  if (row.event != "entered") {
    return false;
  }
  for (const HistoryRow& other : rows) {
    if (&other != &row && other.warrior == row.warrior && other.submission == row.submission &&
        other.event == "pushed off" && !other.oldRank) {
      return true;
    }
  }
  return false;
}

std::string submissionCell(std::int64_t submission) {
  // Submission 0 marks a change made by the operator, which has no submission page to link to.
  if (submission == 0) {
    return cell("the operator");
  }
  return cell("<a href=\"/submissions/" + std::to_string(submission) + "\">" + std::to_string(submission) + "</a>");
}

// One warrior's events, a row each.
std::string warriorHistoryTable(const std::vector<HistoryRow>& rows) {
  std::string html = "<table class=\"history\">\n<tr><th>Date</th><th>Event</th><th>Submission</th></tr>\n";
  for (const HistoryRow& row : rows) {
    // Hiding the entry leaves one line, "pushed off at once", instead of an entry at a rank that
    // the warrior did not hold.
    if (!entryPushedOffAtOnce(row, rows)) {
      html += "<tr>" + cell(escapeHtml(row.at)) + cell(eventText(row)) + submissionCell(row.submission) + "</tr>\n";
    }
  }
  return html + "</table>\n";
}

// The hill's events, a row for what each submission (or removal) changed:
// its entry (or the removal) first, then the rank moves in one list, then
// who left.
std::string changesTable(const std::vector<HistoryRow>& rows) {
  std::string html = "<table class=\"history\">\n<tr><th>Date</th><th>Submission</th><th>What changed</th></tr>\n";
  // Each pass takes the run of neighbouring rows that belong to one change, from first up to but
  // not including end. Rows of one change have to be adjacent, or they make two table rows. The
  // loop advances because sameChange holds for a row and itself.
  for (std::size_t first = 0; first < rows.size();) {
    std::size_t end = first;
    while (end < rows.size() && sameChange(rows[end], rows[first])) {
      ++end;
    }
    std::vector<std::string> entries;
    std::vector<std::string> moves;
    std::vector<std::string> departures;
    // The moves are listed by their new rank.
    std::vector<const HistoryRow*> group;
    for (std::size_t i = first; i < end; ++i) {
      group.push_back(&rows[i]);
    }
    // Rows without a new rank count as 0 and sort to the front, keeping their order; they go to
    // other lists than the moves, so the moves still read 1, 2, 3. Sorting pointers leaves rows
    // itself untouched.
    std::stable_sort(group.begin(), group.end(), [](const HistoryRow* a, const HistoryRow* b) {
      return a->newRank.value_or(0) < b->newRank.value_or(0);
    });
    // A copy of this change's rows for entryPushedOffAtOnce. The pointers in group lead into rows
    // and not into this copy, so the address test there cannot recognise the row itself; the test
    // for "pushed off" does, as the row asked about is an entry.
    const std::vector<HistoryRow> all(rows.begin() + static_cast<std::ptrdiff_t>(first),
                                      rows.begin() + static_cast<std::ptrdiff_t>(end));
    for (const HistoryRow* row : group) {
      if (entryPushedOffAtOnce(*row, all)) {
        continue;
      }
      const std::string name = warriorLink(row->warrior, row->name);
      if (row->event == "rank") {
        moves.push_back(name + " " + std::to_string(row->oldRank.value_or(0)) + " \u2192 " +
                        std::to_string(row->newRank.value_or(0)));
      } else if (row->event == "entered" || row->event == "removed") {
        entries.push_back(name + " " + eventText(*row));
      } else {
        // Takes "pushed off" and "replaced", and with them any event that the branches above do
        // not name.
        departures.push_back(name + " " + eventText(*row));
      }
    }
    std::string text;
    // Joins the parts with semicolons but puts none before the first, as in "A entered at rank 2;
    // ranks B 2 → 3, C 3 → 4; D pushed off at rank 20".
    const auto add = [&](const std::string& item) { text += (text.empty() ? "" : "; ") + item; };
    for (const std::string& entry : entries) {
      add(entry);
    }
    if (!moves.empty()) {
      std::string list = "ranks ";
      for (std::size_t i = 0; i < moves.size(); ++i) {
        list += (i == 0 ? "" : ", ") + moves[i];
      }
      add(list);
    }
    for (const std::string& departure : departures) {
      add(departure);
    }
    html += "<tr>" + cell(escapeHtml(rows[first].at)) + submissionCell(rows[first].submission) + cell(text) + "</tr>\n";
    // Continues behind the run just printed; without this the same change would be printed for
    // ever.
    first = end;
  }
  return html + "</table>\n";
}

// The flag picks the layout as well as the names: true groups the rows of a change into one, false
// gives a row for each event of a single warrior.
std::string historyTable(const std::vector<HistoryRow>& rows, bool withName) {
  if (rows.empty()) {
    return "<p>Nothing yet.</p>\n";
  }
  return withName ? changesTable(rows) : warriorHistoryTable(rows);
}

// A message as a sentence: its first letter in capitals, a full stop.
std::string sentence(const std::string& message) {
  std::string text = message;
  // The empty test has to come first, since front() and back() need a character. Capitals are made
  // for a to z alone; "queue full" becomes "Queue full." and other first characters stay as they
  // are.
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  }
  if (!text.empty() && text.back() != '.') {
    text += '.';
  }
  return text;
}

// No lines give no block at all, so callers can append the result without a test.
std::string linesBlock(const std::vector<std::string>& lines) {
  if (lines.empty()) {
    return "";
  }
  std::string block = "<pre id=\"lines\">";
  for (const std::string& line : lines) {
    block += escapeHtml(line) + "\n";
  }
  return block + "</pre>\n";
}

// The form, with `source` in its text area.
std::string form(const std::string& source) {
  // The source is escaped because a closing textarea tag inside it would otherwise end the field
  // early. The names source and token are the field names that the browser posts, so the handler
  // of /submit depends on them.
  return "<h2>Submit a warrior</h2>\n"
         "<form method=\"post\" action=\"/submit\" enctype=\"multipart/form-data\">\n"
         "<p><label for=\"source\">RedCode source, with <code>;name</code> and <code>;author</code> lines</label>"
         "<br>\n<textarea id=\"source\" name=\"source\" rows=\"16\" cols=\"80\" required>" +
         escapeHtml(source) +
         "</textarea></p>\n"
         "<p><label for=\"token\">Your token (leave it empty for your first submission)</label><br>\n"
         "<input id=\"token\" name=\"token\" type=\"text\" size=\"70\" autocomplete=\"off\"></p>\n"
         "<p><button id=\"submit\" type=\"submit\">Submit</button></p>\n"
         "</form>\n";
}

// Returns HTML with the names already escaped, so callers must not escape it again. It also lands
// inside a title attribute in pairPage, which works because escapeHtml covers quotes. Any letter
// but 1 and 2 reads as a tie, matching outcomeLetter.
std::string outcomeText(char outcome, const PairRow& pair) {
  switch (outcome) {
    case '1':
      return escapeHtml(pair.firstName) + " won";
    case '2':
      return escapeHtml(pair.secondName) + " won";
    default:
      return "tie";
  }
}

}  // namespace

// Covers both kinds of quotes as well as angle brackets, so the result fits in element text and in
// quoted attribute values. It works byte by byte; the bytes of a multi-byte UTF-8 character are
// not among the five replaced and pass through unchanged.
std::string escapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// view.config is dereferenced without a test, so the caller must set it. The wording changes with
// playsBattles: a battle hill counts rounds a battle and shows its note in place of the points for
// a win and a tie.
std::string standingsPage(const StandingsView& view) {
  const HillConfig& config = *view.config;
  std::string body = "<h1>" + escapeHtml(config.title) + "</h1>\n<p>Settings " + escapeHtml(config.hill) +
                     (config.hillArithmetic ? " with the hills' arithmetic" : "") + ", " +
                     std::to_string(config.size) + " warriors, " + std::to_string(config.rounds) +
                     (playsBattles(config) ? " rounds a battle" : " rounds a pair") + ", seed " +
                     std::to_string(config.seed) + "; " + number(view.evaluated) + " submissions evaluated. " +
                     (playsBattles(config) ? std::string(kBattleNote)
                                           : "A win scores " + std::to_string(rules::kWinScore) + ", a tie " +
                                                 std::to_string(rules::kDrawScore) + ".") +
                     "</p>\n";
  // A settings name that findHill does not know drops this paragraph, and the rest of the page is
  // still built.
  if (const std::optional<HillSettings> settings = findHill(config.hill)) {
    body += "<p id=\"settings\">Core size " + std::to_string(settings->coreSize) + ", at most " +
            std::to_string(settings->maxProcesses) + " processes a warrior, " + std::to_string(settings->maxCycles) +
            " cycles a round, warriors of at most " + std::to_string(settings->maxLength) +
            " instructions, at least " + std::to_string(settings->minDistance) + " words apart, " +
            (settings->pSpaceSize == 0 ? std::string("no P-space")
                                       : "P-space of " + std::to_string(settings->pSpaceSize) + " cells") +
            ".</p>\n";
  }
  if (view.standings.empty()) {
    body += "<p id=\"empty\">The hill is empty: the first warrior submitted takes rank 1.</p>\n";
  } else {
    body += "<table id=\"standings\">\n<tr><th class=\"n\">Rank</th><th>Warrior</th><th>Author</th>"
            "<th class=\"n\">Score</th><th class=\"n\">Per 100 rounds</th><th class=\"n\">Wins</th>"
            "<th class=\"n\">Losses</th><th class=\"n\">Ties</th><th class=\"n\">Age</th></tr>\n";
    for (const StandingView& row : view.standings) {
      body += "<tr>" + cell(number(row.row.rank), true) + cell(warriorLink(row.row.warrior, row.name)) +
              cell(escapeHtml(row.author)) + cell(number(row.row.score), true) + cell(per100(scoreOf(row.row)), true) +
              cell(number(row.row.wins), true) +
              cell(number(row.row.losses), true) + cell(number(row.row.ties), true) + cell(number(row.age), true) +
              "</tr>\n";
    }
    body += "</table>\n";
  }
  body += "<h2>Waiting</h2>\n";
  // The id waiting sits on the paragraph or on the list, so the element can be found in both
  // cases.
  if (view.waiting.empty()) {
    body += "<p id=\"waiting\">No submission is waiting.</p>\n";
  } else {
    body += "<ol id=\"waiting\">\n";
    for (const SubmissionRow& row : view.waiting) {
      body += "<li><a href=\"/submissions/" + std::to_string(row.id) + "\">" + escapeHtml(row.name) + "</a> by " +
              escapeHtml(row.author) + ", submitted " + escapeHtml(row.submitted) + "</li>\n";
    }
    body += "</ol>\n";
  }
  body += form("");
  body += "<h2>Latest changes</h2>\n" + historyTable(view.recent, true) +
          "<p><a href=\"/history\">The whole history</a></p>\n";
  return page(config.title, config.title, body);
}

std::string warriorPage(const WarriorView& view) {
  const WarriorRow& warrior = view.warrior;
  std::string body = "<h1>" + escapeHtml(warrior.name) + "</h1>\n<p>By " + escapeHtml(warrior.author) + ". ";
  // A resident is described by where it stands now, a former one by how it left. Rank and standing
  // are optional on their own: a missing rank prints as a dash, a missing standing leaves out the
  // score sentence.
  if (warrior.resident) {
    body += "Rank " + (view.rank ? std::to_string(*view.rank) : std::string("-")) + ", entered " +
            escapeHtml(warrior.entered) + ", age " + number(warrior.age) + ".";
    if (view.standing) {
      body += " Score " + scoreText(scoreOf(*view.standing)) + ": " + number(view.standing->wins) + " wins, " +
              number(view.standing->losses) + " losses, " + number(view.standing->ties) + " ties.";
    }
  } else {
    // A later match overwrites an earlier one, so the last departure in the list is the one told;
    // plain "left" remains when the history has none. eventText holds no names, so its words need
    // no escaping.
    std::string how = "left";
    for (const HistoryRow& row : view.history) {
      if (row.event == "pushed off" || row.event == "replaced" || row.event == "removed") {
        how = eventText(row);
      }
    }
    body += "Entered " + escapeHtml(warrior.entered) + ", " + how + " on " + escapeHtml(warrior.left) + ".";
    // The rank counts the warrior itself, so rank 21 means 20 residents above it, and one is
    // subtracted.
    if (view.pushedOffAtOnce) {
      body += " It scored " + scoreText(view.pushedOffAtOnce->score) + ", which ranked it " +
              std::to_string(view.pushedOffAtOnce->rank) + ", below the hill's " +
              std::to_string(view.pushedOffAtOnce->rank - 1) + " residents.";
    } else if (!view.scores.empty()) {
      // back() needs the test for an empty list in this branch, and takes the final row as the
      // latest score.
      body += " Its last score was " + number(view.scores.back().score) + ".";
    }
  }
  body += " Hash " + escapeHtml(warrior.hash) + ". <a href=\"/warriors/" + std::to_string(warrior.id) +
          "/source\" download=\"" + sourceFileName(warrior.id) + "\">" + sourceFileName(warrior.id) + "</a></p>\n";
  body += "<h2>Results</h2>\n";
  // On a battle hill an empty table is no sign that the warrior has not played, as its battles
  // leave no pairs; the note explains that instead of "No match yet."
  if (view.results.empty() && playsBattles(*view.config)) {
    body += "<p id=\"battles\">" + std::string(kBattleNote) + "</p>\n";
  } else if (view.results.empty()) {
    body += "<p>No match yet.</p>\n";
  } else {
    body += "<table id=\"results\">\n<tr><th>Opponent</th><th>On the hill</th><th class=\"n\">As program</th>"
            "<th class=\"n\">Wins</th><th class=\"n\">Losses</th><th class=\"n\">Ties</th><th>Match</th></tr>\n";
    for (const OpponentResult& result : view.results) {
      body += "<tr>" + cell(warriorLink(result.opponent, result.opponentName)) +
              cell(result.opponentResident ? "yes" : "no") + cell(std::to_string(result.program), true) +
              cell(number(result.wins), true) + cell(number(result.losses), true) + cell(number(result.ties), true) +
              cell("<a href=\"/pairs/" + std::to_string(result.pair.id) + "\">rounds</a>") + "</tr>\n";
    }
    body += "</table>\n";
  }
  body += "<h2>History</h2>\n" + historyTable(view.history, false);
  // The heading belongs to the table, so both are left out when there are no scores.
  if (!view.scores.empty()) {
    body += "<h2>Score after each evaluation</h2>\n<table id=\"scores\">\n<tr><th>Date</th><th>Submission</th>"
            "<th class=\"n\">Rank</th><th class=\"n\">Score</th></tr>\n";
    for (const ScoreRow& row : view.scores) {
      body += "<tr>" + cell(escapeHtml(row.at)) +
              cell("<a href=\"/submissions/" + std::to_string(row.submission) + "\">" +
                   std::to_string(row.submission) + "</a>") +
              cell(std::to_string(row.rank), true) + cell(number(row.score), true) + "</tr>\n";
    }
    body += "</table>\n";
  }
  body += "<h2>Source</h2>\n<pre id=\"source\">" + escapeHtml(warrior.source) + "</pre>\n";
  return page(view.config->title, warrior.name, body);
}

std::string pairPage(const PairView& view) {
  const PairRow& pair = view.pair;
  const HillConfig& config = *view.config;
  std::string body = "<h1>" + escapeHtml(pair.firstName) + " vs " + escapeHtml(pair.secondName) + "</h1>\n";
  body += "<p>" + warriorLink(pair.first, pair.firstName) + " (Program #1) won " + number(pair.firstWins) + ", " +
          warriorLink(pair.second, pair.secondName) + " (Program #2) won " + number(pair.secondWins) + ", " +
          number(pair.ties) + " ties. The match's first random value is " + std::to_string(pair.s) + ".</p>\n";
  body += "<p>With the sources <a href=\"/warriors/" + std::to_string(pair.first) + "/source\" download=\"" +
          sourceFileName(pair.first) + "\">" + sourceFileName(pair.first) + "</a> and <a href=\"/warriors/" +
          std::to_string(pair.second) + "/source\" download=\"" + sourceFileName(pair.second) + "\">" +
          sourceFileName(pair.second) + "</a>, this plays the match again:</p>\n<pre id=\"zuntour\">" +
          escapeHtml(zuntourCommand(config, pair)) + "</pre>\n<p>and this replays round K (here 0):</p>\n" +
          "<pre id=\"zunwatch\">" + escapeHtml(zunwatchCommand(config, pair, 0)) + "</pre>\n";
  // A page of rounds: a strip of one cell a round, then a row for each.
  const std::size_t rounds = pair.outcomes.size();
  // Division rounded up: if a page held 100 rounds, 250 rounds would give (250 + 99) / 100 = 3
  // pages. No rounds give 0 pages and no navigation.
  const std::size_t pages = (rounds + kRoundsPerPage - 1) / kRoundsPerPage;
  // With the same numbers, page 1 runs from 100 up to but not including 200, shown as "rounds 100
  // to 199 of 250". A page past the end leaves last no greater than first, so both loops below
  // print nothing.
  const std::size_t first = view.page * kRoundsPerPage;
  const std::size_t last = std::min(rounds, first + kRoundsPerPage);
  const std::string self = "/pairs/" + std::to_string(pair.id);
  // Inside this lambda number is a page index counted from 0, and it hides the function number.
  const auto pageLink = [&](std::size_t number, const std::string& text) {
    return "<a href=\"" + pageAddress(self, number) + "\">" + text + "</a>";
  };
  std::string navigation;
  if (pages > 1) {
    navigation = "<p class=\"pages\">Page " + std::to_string(view.page + 1) + " of " + std::to_string(pages) +
                 ": rounds " + std::to_string(first) + " to " + std::to_string(last - 1) + " of " +
                 std::to_string(rounds) + ".";
    // The test also guards the subtraction: page is unsigned, and 0 - 1 would wrap to a huge page
    // number.
    if (view.page > 0) {
      navigation += " " + pageLink(0, "First") + " " + pageLink(view.page - 1, "previous");
    }
    if (view.page + 1 < pages) {
      navigation += " " + pageLink(view.page + 1, "next") + " " + pageLink(pages - 1, "last");
    }
    navigation += "</p>\n";
  }
  body += "<h2>Rounds</h2>\n" + navigation + "<p id=\"legend\" class=\"legend\">Each cell is a round:" +
          "<span class=\"o1\"></span>" + escapeHtml(pair.firstName) + " (Program #1) won" +
          "<span class=\"o2\"></span>" + escapeHtml(pair.secondName) + " (Program #2) won" +
          "<span class=\"ot\"></span>a tie</p>\n<p id=\"strip\" class=\"strip\">";
  for (std::size_t round = first; round < last; ++round) {
    const char outcome = pair.outcomes[round];
    // A tie's '=' is turned into t to give the class ot, while 1 and 2 are used as they are. The
    // nofollow asks crawlers to leave the replays alone, of which there is one link for each
    // round.
    body += "<a rel=\"nofollow\" class=\"o" + std::string(outcome == '=' ? "t" : std::string(1, outcome)) +
            "\" href=\"" + self + "/rounds/" + std::to_string(round) + "\" title=\"round " + std::to_string(round) +
            ": " + outcomeText(outcome, pair) + "\"></a>";
  }
  body += "</p>\n<table id=\"rounds\">\n<tr><th class=\"n\">Round</th><th>Outcome</th><th>Replay</th></tr>\n";
  // Walks the same rounds as the strip, this time with the outcome in words, so it can be read
  // without the colours.
  for (std::size_t round = first; round < last; ++round) {
    body += "<tr>" + cell(std::to_string(round), true) + cell(outcomeText(pair.outcomes[round], pair)) +
            cell("<a rel=\"nofollow\" href=\"" + self + "/rounds/" + std::to_string(round) + "\">replay</a>") +
            "</tr>\n";
  }
  body += "</table>\n" + navigation;
  // The names go in raw here, unlike in the heading above, because page escapes its title.
  return page(config.title, pair.firstName + " vs " + pair.secondName, body);
}

std::string historyPage(const HistoryView& view) {
  std::string navigation = "<p class=\"pages\">Page " + std::to_string(view.page + 1) + " of " +
                           std::to_string(view.pages) + ", newest first.";
  const auto link = [](std::size_t page, const std::string& text) {
    return " <a href=\"" + pageAddress("/history", page) + "\">" + text + "</a>";
  };
  // Page 0 holds the newest changes, so going back in page number goes forward in time. The first
  // page has no "newer" link, which also keeps page - 1 from being formed there.
  if (view.page > 0) {
    navigation += link(0, "Newest") + link(view.page - 1, "newer");
  }
  // Within this branch there are at least two pages, so pages - 1 is a valid last index.
  if (view.page + 1 < view.pages) {
    navigation += link(view.page + 1, "older") + link(view.pages - 1, "oldest");
  }
  navigation += "</p>\n";
  const std::string body = "<h1>History</h1>\n" + navigation + historyTable(view.rows, true) + navigation;
  return page(view.config->title, "History", body);
}

std::string submissionPage(const SubmissionView& view) {
  const SubmissionRow& submission = view.submission;
  const std::string self = "/submissions/" + std::to_string(submission.id);
  std::string body = "<h1>Submission " + std::to_string(submission.id) + ": " + escapeHtml(submission.name) +
                     "</h1>\n<p>By " + escapeHtml(submission.author) + ", submitted " +
                     escapeHtml(submission.submitted) + ".</p>\n";
  // Stays empty unless the submission is waiting, so a finished page does not reload itself.
  std::string head;
  if (view.token) {
    body += "<p>This is your token. It is shown only this once: keep it, and give it with every later "
            "submission.</p>\n<p class=\"token\" id=\"token\">" +
            escapeHtml(*view.token) + "</p>\n";
  }
  if (!view.warnings.empty()) {
    body += "<p>The assembler warns:</p>\n<pre>";
    for (const std::string& line : view.warnings) {
      body += escapeHtml(line) + "\n";
    }
    body += "</pre>\n";
  }
  body += "<p id=\"state\">";
  // The order of the branches matters: the state is tested first, and the rank next, so the last
  // branch is left with warriors that were evaluated but have since gone from the hill.
  if (submission.state == "waiting") {
    body += (view.evaluating ? std::string("Evaluating: its matches are being played now.")
                             : "Waiting: number " + std::to_string(view.position) + " in the queue.") +
            " <a href=\"" + self + "\">Look again</a>.";
    // No automatic reload while the token is on the page: it is shown just once, and a refresh
    // after two seconds would take it away before it could be copied.
    if (!view.token) {
      head = "<meta http-equiv=\"refresh\" content=\"2\">\n";
    }
  } else if (submission.state == "rejected") {
    // A pre block cannot stand inside a paragraph, so the paragraph is closed before it and a new
    // one opened for the closing tag that follows all the branches.
    body += "Rejected.</p>\n<pre>" + escapeHtml(submission.message) + "</pre>\n<p>";
  } else if (view.rank) {
    // Dereferences submission.warrior without a test, as does the next branch, so a view with a
    // rank or a pushedOffAtOnce must come with a warrior. The last branch does test it and falls
    // back to the bare name.
    body += "Evaluated: " + warriorLink(*submission.warrior, submission.name) + " is at rank " +
            std::to_string(*view.rank) + (view.score ? ", score " + scoreText(*view.score) : "") + ".";
  } else if (view.pushedOffAtOnce) {
    body += "Evaluated: " + warriorLink(*submission.warrior, submission.name) + " scored " +
            scoreText(view.pushedOffAtOnce->score) + ", which ranked it " + std::to_string(view.pushedOffAtOnce->rank) +
            ", below the hill's " + std::to_string(view.pushedOffAtOnce->rank - 1) +
            " residents: it was pushed off at once.";
  } else {
    body += "Evaluated: " + (submission.warrior ? warriorLink(*submission.warrior, submission.name)
                                               : escapeHtml(submission.name)) +
            " is not on the hill.";
  }
  body += "</p>\n";
  if (!view.results.empty()) {
    body += "<h2>Its matches</h2>\n<table id=\"results\">\n<tr><th>Resident</th><th class=\"n\">Wins</th>"
            "<th class=\"n\">Losses</th><th class=\"n\">Ties</th><th>Match</th></tr>\n";
    for (const OpponentResult& result : view.results) {
      body += "<tr>" + cell(warriorLink(result.opponent, result.opponentName)) + cell(number(result.wins), true) +
              cell(number(result.losses), true) + cell(number(result.ties), true) +
              cell("<a href=\"/pairs/" + std::to_string(result.pair.id) + "\">rounds</a>") + "</tr>\n";
    }
    body += "</table>\n";
  }
  if (!view.changes.empty()) {
    body += "<h2>What it changed</h2>\n" + historyTable(view.changes, true);
  }
  return page(view.config->title, "Submission " + std::to_string(submission.id), body, head);
}

std::string errorPage(const std::string& title, int status, const std::string& message,
                      const std::vector<std::string>& lines) {
  // sentence runs before escapeHtml, since it looks at the first and last characters of the
  // message; escaped first, a message ending in a quote would end in the semicolon of an entity.
  std::string body = "<h1>" + escapeHtml(sentence(message)) + "</h1>\n";
  body += linesBlock(lines);
  body += "<p>(HTTP status " + std::to_string(status) + ".) <a href=\"/\">Back to the hill</a></p>\n";
  return page(title, sentence(message), body);
}

std::string submitPage(const std::string& title, const std::string& source, const std::string& message,
                       const std::vector<std::string>& lines, const std::string& advice) {
  std::string body;
  // An empty message means a fresh form, and then lines and advice are ignored. After a refusal
  // the page explains it first and returns the author's source in the form, so that it can be
  // corrected without typing it again; the token field comes back empty.
  if (!message.empty()) {
    body += "<h1>" + escapeHtml(sentence(message)) + "</h1>\n" + linesBlock(lines);
    body += "<p id=\"advice\">" + escapeHtml(advice) + "</p>\n";
  }
  body += form(source);
  body += "<p><a href=\"/\">Back to the hill</a></p>\n";
  return page(title, message.empty() ? "Submit a warrior" : sentence(message), body);
}
