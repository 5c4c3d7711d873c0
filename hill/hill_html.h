#pragma once

// The hill's HTML pages: plain, small, and whole without JavaScript. Every
// text that comes from a submitter (names, authors, sources) is escaped.

#include <string>
#include <string_view>
#include <vector>

#include "hill_views.h"

// `text` with &, <, >, " and ' written as character references.
std::string escapeHtml(std::string_view text);

std::string standingsPage(const StandingsView& view);
std::string warriorPage(const WarriorView& view);
std::string pairPage(const PairView& view);
std::string historyPage(const HistoryView& view);
std::string submissionPage(const SubmissionView& view);
// A refusal or an error: the message as heading, the lines, and the status.
std::string errorPage(const std::string& title, int status, const std::string& message,
                      const std::vector<std::string>& lines);
// The form alone (GET /submit), or again with the source that was refused,
// why, and what to do about it.
std::string submitPage(const std::string& title, const std::string& source, const std::string& message = "",
                       const std::vector<std::string>& lines = {}, const std::string& advice = "");
