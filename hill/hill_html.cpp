#include "hill_html.h"

#include "rules.h"

namespace {

constexpr const char* kStyle =
    "body{font-family:sans-serif;max-width:60em;margin:1em auto;padding:0 1em;color:#222}"
    "table{border-collapse:collapse}td,th{padding:.2em .6em;border-bottom:1px solid #ccc;text-align:left}"
    "td.n,th.n{text-align:right}pre{background:#f4f4f4;padding:.5em;overflow-x:auto}"
    "textarea{width:100%;font-family:monospace}header{margin-bottom:1em}"
    ".token{font-family:monospace;font-size:1.2em;background:#ffd;padding:.3em}";

std::string page(const std::string& hillTitle, const std::string& title, const std::string& body,
                 const std::string& head = "") {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         escapeHtml(title) + "</title>\n<style>" + kStyle + "</style>\n" + head + "</head>\n<body>\n<header><a href=\"/\">" +
         escapeHtml(hillTitle) + "</a></header>\n" + body + "</body>\n</html>\n";
}

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string warriorLink(std::int64_t id, const std::string& name) {
  return "<a href=\"/warriors/" + std::to_string(id) + "\">" + escapeHtml(name) + "</a>";
}

std::string cell(const std::string& html, bool numeric = false) {
  return numeric ? "<td class=\"n\">" + html + "</td>" : "<td>" + html + "</td>";
}

std::string rankText(const std::optional<std::int64_t>& rank) { return rank ? std::to_string(*rank) : "-"; }

std::string historyTable(const std::vector<HistoryRow>& rows, bool withName) {
  if (rows.empty()) {
    return "<p>Nothing yet.</p>\n";
  }
  std::string html = "<table>\n<tr><th>Date</th>" + std::string(withName ? "<th>Warrior</th>" : "") +
                     "<th>Event</th><th class=\"n\">From rank</th><th class=\"n\">To rank</th><th>Submission</th></tr>\n";
  for (const HistoryRow& row : rows) {
    html += "<tr>" + cell(escapeHtml(row.at)) + (withName ? cell(warriorLink(row.warrior, row.name)) : "") +
            cell(escapeHtml(row.event)) + cell(rankText(row.oldRank), true) + cell(rankText(row.newRank), true) +
            cell("<a href=\"/submissions/" + std::to_string(row.submission) + "\">" + std::to_string(row.submission) +
                 "</a>") +
            "</tr>\n";
  }
  return html + "</table>\n";
}

// A message as a sentence: its first letter in capitals, a full stop.
std::string sentence(const std::string& message) {
  std::string text = message;
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  }
  if (!text.empty() && text.back() != '.') {
    text += '.';
  }
  return text;
}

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

std::string standingsPage(const StandingsView& view) {
  const HillConfig& config = *view.config;
  std::string body = "<h1>" + escapeHtml(config.title) + "</h1>\n<p>Settings " + escapeHtml(config.hill) + ", " +
                     std::to_string(config.size) + " warriors, " + std::to_string(config.rounds) +
                     " rounds a pair, seed " + std::to_string(config.seed) + "; " + number(view.evaluated) +
                     " submissions evaluated. A win scores " + std::to_string(rules::kWinScore) + ", a tie " +
                     std::to_string(rules::kDrawScore) + ".</p>\n";
  if (view.standings.empty()) {
    body += "<p id=\"empty\">The hill is empty: the first warrior submitted takes rank 1.</p>\n";
  } else {
    body += "<table id=\"standings\">\n<tr><th class=\"n\">Rank</th><th>Warrior</th><th>Author</th>"
            "<th class=\"n\">Score</th><th class=\"n\">Wins</th><th class=\"n\">Losses</th><th class=\"n\">Ties</th>"
            "<th class=\"n\">Age</th></tr>\n";
    for (const StandingView& row : view.standings) {
      body += "<tr>" + cell(number(row.row.rank), true) + cell(warriorLink(row.row.warrior, row.name)) +
              cell(escapeHtml(row.author)) + cell(number(row.row.score), true) + cell(number(row.row.wins), true) +
              cell(number(row.row.losses), true) + cell(number(row.row.ties), true) + cell(number(row.age), true) +
              "</tr>\n";
    }
    body += "</table>\n";
  }
  body += "<h2>Waiting</h2>\n";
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
  body += "<h2>Latest changes</h2>\n" + historyTable(view.recent, true);
  return page(config.title, config.title, body);
}

std::string warriorPage(const WarriorView& view) {
  const WarriorRow& warrior = view.warrior;
  std::string body = "<h1>" + escapeHtml(warrior.name) + "</h1>\n<p>By " + escapeHtml(warrior.author) + ". ";
  if (warrior.resident) {
    body += "Rank " + (view.rank ? std::to_string(*view.rank) : std::string("-")) + ", entered " +
            escapeHtml(warrior.entered) + ", age " + number(warrior.age) + ".";
  } else {
    body += "Entered " + escapeHtml(warrior.entered) + ", left " + escapeHtml(warrior.left) + ".";
  }
  body += " Hash " + escapeHtml(warrior.hash) + ". <a href=\"/warriors/" + std::to_string(warrior.id) +
          "/source\" download=\"" + sourceFileName(warrior.id) + "\">" + sourceFileName(warrior.id) + "</a></p>\n";
  body += "<h2>Results</h2>\n";
  if (view.results.empty()) {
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
  body += "<h2>Rounds</h2>\n<table id=\"rounds\">\n<tr><th class=\"n\">Round</th><th>Outcome</th><th>Replay</th></tr>\n";
  for (std::size_t round = 0; round < pair.outcomes.size(); ++round) {
    body += "<tr>" + cell(std::to_string(round), true) + cell(outcomeText(pair.outcomes[round], pair)) +
            cell("<a rel=\"nofollow\" href=\"/pairs/" + std::to_string(pair.id) + "/rounds/" + std::to_string(round) +
                 "\">replay</a>") +
            "</tr>\n";
  }
  body += "</table>\n";
  return page(config.title, pair.firstName + " vs " + pair.secondName, body);
}

std::string submissionPage(const SubmissionView& view) {
  const SubmissionRow& submission = view.submission;
  const std::string self = "/submissions/" + std::to_string(submission.id);
  std::string body = "<h1>Submission " + std::to_string(submission.id) + ": " + escapeHtml(submission.name) +
                     "</h1>\n<p>By " + escapeHtml(submission.author) + ", submitted " +
                     escapeHtml(submission.submitted) + ".</p>\n";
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
  if (submission.state == "waiting") {
    body += (view.evaluating ? std::string("Evaluating: its matches are being played now.")
                             : "Waiting: number " + std::to_string(view.position) + " in the queue.") +
            " <a href=\"" + self + "\">Look again</a>.";
    if (!view.token) {
      head = "<meta http-equiv=\"refresh\" content=\"2\">\n";
    }
  } else if (submission.state == "rejected") {
    body += "Rejected.</p>\n<pre>" + escapeHtml(submission.message) + "</pre>\n<p>";
  } else if (view.rank) {
    body += "Evaluated: " + warriorLink(*submission.warrior, submission.name) + " is at rank " +
            std::to_string(*view.rank) + ".";
  } else {
    body += "Evaluated: " + (submission.warrior ? warriorLink(*submission.warrior, submission.name)
                                               : escapeHtml(submission.name)) +
            " is not on the hill.";
  }
  body += "</p>\n";
  return page(view.config->title, "Submission " + std::to_string(submission.id), body, head);
}

std::string errorPage(const std::string& title, int status, const std::string& message,
                      const std::vector<std::string>& lines) {
  std::string body = "<h1>" + escapeHtml(sentence(message)) + "</h1>\n";
  body += linesBlock(lines);
  body += "<p>(HTTP status " + std::to_string(status) + ".) <a href=\"/\">Back to the hill</a></p>\n";
  return page(title, sentence(message), body);
}

std::string submitPage(const std::string& title, const std::string& source, const std::string& message,
                       const std::vector<std::string>& lines) {
  std::string body;
  if (!message.empty()) {
    body += "<h1>" + escapeHtml(sentence(message)) + "</h1>\n" + linesBlock(lines);
    body += "<p>Mend the source below and submit it again.</p>\n";
  }
  body += form(source);
  body += "<p><a href=\"/\">Back to the hill</a></p>\n";
  return page(title, message.empty() ? "Submit a warrior" : sentence(message), body);
}
