// The hill's routes: each path with the handler that answers it.

#include <httplib.h>

#include <algorithm>
#include <chrono>

#include "hill_html.h"
#include "hill_json.h"
#include "hill_request.h"
#include "hill_server.h"
#include "hill_submission.h"
#include "hill_views.h"
#include "http_connection.h"

namespace {

// Which page of `pages` the request asks for with ?page=N, numbered from 1
// as on the page: its index from 0. The first page is the one without a
// number, and ?page=0, which the first page once was, leads to it.
enum class PageAsked { Found, First, Missing };
// Example with 3 pages: ?page=3 gives index 2, and ?page=4 is Missing. With no pages at all,
// ?page=1 is still Found, so an empty list has a first page to show.
PageAsked pageAsked(const httplib::Request& request, std::size_t pages, std::size_t& page) {
  page = 0;
  if (!request.has_param("page")) {
    return PageAsked::Found;
  }
  const std::optional<std::int64_t> number = idOf(request.get_param_value("page"));
  // An empty optional is not equal to 0, so text that is no number passes this test and becomes
  // Missing below.
  if (number == 0) {
    return PageAsked::First;
  }
  if (!number || static_cast<std::uint64_t>(*number) > std::max<std::size_t>(pages, 1)) {
    return PageAsked::Missing;
  }
  page = static_cast<std::size_t>(*number - 1);
  return PageAsked::Found;
}

}  // namespace

// Returns true when the handler should go on with `page` set. On false the response is already
// filled with a redirect or a refusal, and the caller has to return without touching it.
bool HillServer::pageFound(const httplib::Request& request, httplib::Response& response, std::size_t pages,
                           std::size_t& page, const std::string& missing) const {
  switch (pageAsked(request, pages, page)) {
    case PageAsked::Found:
      return true;
    case PageAsked::First:
      // request.path holds no query string, so the redirect leads to the address without a page
      // number.
      response.set_redirect(request.path, 301);
      return false;
    case PageAsked::Missing:
      refuse(request, response, 404, missing);
      return false;
  }
  return false;
}

// The constructor calls this once, after configureHttp. A pattern has to match the whole path, so
// /warriors/5/source does not reach showWarrior.
void HillServer::routes() {
  httplib::Server& http = *http_;
  const auto handler = [this](void (HillServer::*method)(const httplib::Request&, httplib::Response&)) {
    return [this, method](const httplib::Request& request, httplib::Response& response) {
      (this->*method)(request, response);
    };
  };
  http.Get("/", handler(&HillServer::showStandings));
  http.Get("/api/standings", handler(&HillServer::standingsData));
  // The optional (api/) is a group of its own even when it matches nothing, so the number is
  // matches[2] here and matches[1] in the patterns without it. Adding or removing a group means
  // changing the index in the handler.
  http.Get(R"(/(api/)?warriors/(\d+))", handler(&HillServer::showWarrior));
  http.Get(R"(/warriors/(\d+)/source)", handler(&HillServer::warriorSource));
  http.Get(R"(/(api/)?pairs/(\d+))", handler(&HillServer::showPair));
  http.Get(R"(/pairs/(\d+)/rounds/(\d+))", handler(&HillServer::showRound));
  http.Get("/history", handler(&HillServer::showHistory));
  http.Get(R"(/(api/)?submissions/(\d+))", handler(&HillServer::showSubmission));
  http.Get("/submit", handler(&HillServer::showForm));
  http.Get("/robots.txt", [](const httplib::Request&, httplib::Response& response) {
    // Replays are made on request and the JSON repeats the pages: neither
    // is for crawlers.
    response.set_header("Cache-Control", "public, max-age=86400");
    response.set_content("User-agent: *\nDisallow: /api/\nDisallow: /pairs/*/rounds/\n", "text/plain");
  });
  // Taking a ContentReader makes the library leave the body unread, so that submit can read it
  // through readPosted under its own limit.
  const auto submitHandler = [this](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader) { submit(request, response, reader); };
  http.Post("/api/submit", submitHandler);
  http.Post("/submit", submitHandler);
}

void HillServer::showStandings(const httplib::Request&, httplib::Response& response) {
  Lease store = lease();
  StandingsView view{&config_, store->evaluatedCount(), store->standings(), store->waiting(),
                     firstChanges(store->recentHistory(kLatestRowsRead), kLatestChanges)};
  response.set_content(standingsPage(view), kHtml);
}

void HillServer::standingsData(const httplib::Request&, httplib::Response& response) {
  Lease store = lease();
  // The list of latest changes stays empty here, which spares the read of the history that
  // showStandings makes.
  StandingsView view{&config_, store->evaluatedCount(), store->standings(), store->waiting(), {}};
  response.set_content(standingsJson(view), kJson);
}

void HillServer::showWarrior(const httplib::Request& request, httplib::Response& response) {
  // The pattern accepts digits of any length, so a number such as 99999999999999999999 gets this
  // far; idOf then gives nothing, and the answer is 404 without a query.
  const std::optional<std::int64_t> id = idOf(request.matches[2]);
  Lease store = lease();
  const std::optional<WarriorView> view = id ? gatherWarrior(*store, config_, *id) : std::nullopt;
  if (!view) {
    refuse(request, response, 404, "no such warrior");
  } else if (isApi(request)) {
    response.set_content(warriorJson(*view), kJson);
  } else {
    response.set_content(warriorPage(*view), kHtml);
  }
}

void HillServer::warriorSource(const httplib::Request& request, httplib::Response& response) {
  const std::optional<std::int64_t> id = idOf(request.matches[1]);
  Lease store = lease();
  const std::optional<WarriorRow> warrior = id ? store->warrior(*id) : std::nullopt;
  if (!warrior) {
    refuse(request, response, 404, "no such warrior");
    return;
  }
  response.set_header("Content-Disposition", "attachment; filename=\"" + sourceFileName(warrior->id) + "\"");
  // 31536000 seconds are 365 days. The header is set only once the warrior is found: a 404 keeps
  // none, and the post-routing handler then marks it no-cache.
  response.set_header("Cache-Control", "public, max-age=31536000, immutable");
  response.set_content(warrior->source, "text/plain; charset=utf-8");
}

void HillServer::showPair(const httplib::Request& request, httplib::Response& response) {
  const std::optional<std::int64_t> id = idOf(request.matches[2]);
  Lease store = lease();
  std::optional<PairRow> pair = id ? store->pair(*id) : std::nullopt;
  if (!pair) {
    refuse(request, response, 404, "no such pair");
    return;
  }
  // `pair` is moved from here; everything below has to read view.pair instead.
  PairView view{&config_, std::move(*pair)};
  // Division rounded up: if a page held 100 rounds, 250 outcomes would give (250 + 99) / 100 = 3
  // pages. No outcomes give 0, which pageAsked treats as one page.
  const std::size_t pages = (view.pair.outcomes.size() + kRoundsPerPage - 1) / kRoundsPerPage;
  if (!pageFound(request, response, pages, view.page, "no such page of rounds")) {
    return;
  }
  if (isApi(request)) {
    response.set_content(pairJson(view), kJson);
  } else {
    response.set_content(pairPage(view), kHtml);
  }
}

void HillServer::showHistory(const httplib::Request& request, httplib::Response& response) {
  Lease store = lease();
  HistoryView view;
  view.config = &config_;
  const auto length = static_cast<std::size_t>(store->historyLength());
  // An empty history still counts as one page, so view.pages is never 0.
  view.pages = std::max<std::size_t>(1, (length + kHistoryPerPage - 1) / kHistoryPerPage);
  if (!pageFound(request, response, view.pages, view.page, "no such page of the history")) {
    return;
  }
  // The second argument counts rows, not pages: with 50 rows a page, page index 2 gives 100.
  view.rows = store->recentHistory(static_cast<int>(kHistoryPerPage),
                                   static_cast<std::int64_t>(view.page * kHistoryPerPage));
  response.set_content(historyPage(view), kHtml);
}

// Answers from the stored page when there is one, else asks the replay queue, whose callback is
// makeReplay. That stores what it makes, so a later request for the same round can be answered
// without the queue.
void HillServer::showRound(const httplib::Request& request, httplib::Response& response) {
  const std::optional<std::int64_t> id = idOf(request.matches[1]);
  const std::optional<std::int64_t> round = idOf(request.matches[2]);
  std::optional<std::string> page;
  {
    // The lease ends with this block, before the wait on the queue below: makeReplay takes a lease
    // of its own, and holding this one meanwhile would only tie up a store.
    Lease store = lease();
    const std::optional<PairRow> pair = id ? store->pair(*id) : std::nullopt;
    // Rounds count from 0, so a pair with 250 outcomes has 0 to 249. The test comes before `round`
    // is narrowed to 32 bits, and past it both `id` and `round` are known to hold a value.
    if (!pair || !round || *round >= static_cast<std::int64_t>(pair->outcomes.size())) {
      refuse(request, response, 404, "no such round");
      return;
    }
    page = store->replayPage(pair->id, static_cast<std::int32_t>(*round));
  }
  if (!page) {
    ReplayQueue::Reply reply = replays_->request(request.remote_addr, *id, static_cast<std::int32_t>(*round));
    switch (reply.answer) {
      case ReplayQueue::Answer::Made:
        // Made means that the work has ended, not that it succeeded: the reply's page may still be
        // a failure, whose lines go into the answer.
        if (!reply.page.ok()) {
          refuse(request, response, 500, "the replay could not be made", reply.page.failure().lines);
          return;
        }
        page = std::move(reply.page.value());
        break;
      case ReplayQueue::Answer::ClientBusy:
        response.set_header("Retry-After", "5");
        refuse(request, response, 429, "this address already waits for replays; ask for one at a time");
        return;
      case ReplayQueue::Answer::QueueFull:
      case ReplayQueue::Answer::StillMaking:
        response.set_header("Retry-After", "10");
        refuse(request, response, 503, "the replay is not ready yet; try again in a few seconds");
        return;
      case ReplayQueue::Answer::Stopped:
        refuse(request, response, 503, "the server is stopping");
        return;
    }
  }
  // Reached only with a page in hand. The refusals above set no Cache-Control, so that a browser
  // does not keep a passing 503 for a year.
  response.set_header("Cache-Control", "public, max-age=31536000, immutable");
  response.set_header("X-Robots-Tag", "noindex, nofollow");
  response.set_content(*page, kHtml);
}

void HillServer::showSubmission(const httplib::Request& request, httplib::Response& response) {
  const std::optional<std::int64_t> id = idOf(request.matches[2]);
  Lease store = lease();
  const std::optional<SubmissionRow> submission = id ? store->submission(*id) : std::nullopt;
  if (!submission) {
    refuse(request, response, 404, "no such submission");
    return;
  }
  // evaluating_ is the id that the worker thread is evaluating, or 0 between evaluations. It is
  // read once, so the whole view is built from one value.
  const SubmissionView view = gatherSubmission(*store, config_, *submission, evaluating_.load());
  if (isApi(request)) {
    response.set_content(submissionJson(view), kJson);
  } else {
    response.set_content(submissionPage(view), kHtml);
  }
}

void HillServer::showForm(const httplib::Request&, httplib::Response& response) {
  response.set_content(submitPage(config_.title, ""), kHtml);
}

// The checks run in a fixed order: size, completeness, rate, token in the query, source, and last
// the store. A body too large or cut short therefore uses up none of the address's allowance,
// while a source that fails to assemble does, since the limiter is asked before the assembler
// runs.
void HillServer::submit(const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader) {
  const Posted posted = readPosted(request, reader, bodyLimit(options_.limits));
  // A refused form comes back with its source, the reason and what to do:
  // mend the source, unless the refusal is not the source's fault.
  const std::string mend = "Mend the source below and submit it again.";
  // The API gets the message and lines as JSON, without the advice, which speaks of the form. The
  // form gets its source back, except after an oversized body, of which only a part was read.
  const auto refuseSubmission = [&](int status, const std::string& message, const std::vector<std::string>& lines,
                                    const std::string& advice) {
    if (isApi(request)) {
      refuse(request, response, status, message, lines);
      return;
    }
    response.status = status;
    response.set_content(
        submitPage(config_.title, posted.tooLarge ? "" : sourceOf(posted), message, lines, advice), kHtml);
  };
  // The rest of a body not read whole is not read.
  if (posted.tooLarge) {
    // The unread bytes would be taken for the next request if the connection stayed open. The same
    // holds for the incomplete body below.
    HillHttpServer::closeAfterAnswer(true);
    refuseSubmission(413, tooLargeMessage(options_.limits.maxSourceBytes), {},
                     "Shorten the source and submit it again.");
    return;
  }
  if (!posted.complete) {
    HillHttpServer::closeAfterAnswer(true);
    refuseSubmission(400, "the request's body could not be read whole", {},
                     "Nothing was taken: submit the source again.");
    return;
  }
  RateLimiter::Clock::duration retryAfter{};
  if (!limiter_.allow(request.remote_addr, RateLimiter::Clock::now(), &retryAfter)) {
    // Adding 999 ms before the cast rounds up: 1200 ms becomes 2199 ms, then 2 seconds. The
    // minimum of 1 keeps a wait of zero from being announced as "0 seconds".
    const auto seconds = std::max<std::int64_t>(
        1, std::chrono::duration_cast<std::chrono::seconds>(retryAfter + std::chrono::milliseconds(999)).count());
    const std::string wait = std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    response.set_header("Retry-After", std::to_string(seconds));
    refuseSubmission(429,
                     "more than " + std::to_string(options_.limits.perMinute) +
                         " submissions in a minute from this address; try again in " + wait,
                     {}, "Nothing is wrong with the source: it is kept below; submit it again in " + wait + ".");
    return;
  }
  // Refused even when the header or the form also gives a token, and before the source is looked
  // at.
  if (inQuery(request, "token")) {
    refuseSubmission(400,
                     "a token is never taken from the address, where logs keep it: give it in the Authorization "
                     "header or the form",
                     {}, "Give the token in the field below and submit again.");
    return;
  }
  const std::string source = sourceOf(posted);
  const SourceCheck check = checkSource(source, rules_, options_.limits.maxSourceBytes);
  if (!check.source) {
    const SourceRefusal& refusal = check.refusal;
    // Each case has to return, because the code after the switch reads check.source, which is
    // empty here.
    switch (refusal.fault) {
      case SourceFault::TooLarge:
        refuseSubmission(413, refusal.lines.front(), {}, "Shorten the source and submit it again.");
        return;
      case SourceFault::Invalid:
        refuseSubmission(400, "the source is not taken", refusal.lines, mend);
        return;
      case SourceFault::Assembly:
        refuseSubmission(400, "the source does not assemble", refusal.lines, mend);
        return;
    }
  }
  // A reference into `check`, which therefore has to live until the end of the method.
  const Warrior& warrior = check.source->warrior;
  // Taken only now, so that a request refused by the checks above never occupies a store.
  Lease store = lease();
  // The author and name come from the assembled warrior, not from form fields, so the token is
  // judged against the author whom the source itself names.
  const Queued queued = store->enqueue({warrior.author, warrior.name, source, tokenOf(request, posted),
                                        options_.limits.queueLength, check.source->warnings});
  if (queued.fault == Queued::Fault::WrongToken) {
    const std::string lost =
        " A lost token is replaced by the hill's operator (Zunhill token), who then tells it to you.";
    // The same fault covers two cases that need different advice: a token that does not match, and
    // none given for an author who already has one.
    if (tokenOf(request, posted)) {
      refuseSubmission(403, "the token given is not the token of the author '" + warrior.author + "'", {},
                       "Nothing is wrong with the source: give that author's token in the field below and submit "
                       "again." + lost);
    } else {
      refuseSubmission(403, "the author '" + warrior.author + "' has submitted before: give that author's token",
                       {},
                       "Nothing is wrong with the source: give your token, which your first submission showed, in "
                       "the field below and submit again." + lost);
    }
    return;
  }
  if (queued.fault == Queued::Fault::QueueFull) {
    response.set_header("Retry-After", "60");
    refuseSubmission(503,
                     "the queue is full (" + std::to_string(options_.limits.queueLength) +
                         " waiting); try again in a minute",
                     {}, "Nothing is wrong with the source: it is kept below; submit it again in a minute.");
    return;
  }
  {
    // The flag is set after enqueue, so the woken worker has a submission to find, and under the
    // mutex that work() waits with. If the worker is busy when the notification comes, the flag
    // stays set and its next wait ends at once.
    const std::lock_guard lock(workMutex_);
    workPending_ = true;
  }
  workAvailable_.notify_one();
  // Read back from the store, since the worker may already have started on it. The row is used
  // without a test because enqueue has just given its id.
  const std::optional<SubmissionRow> row = store->submission(queued.submission);
  SubmissionView view = gatherSubmission(*store, config_, *row, evaluating_.load());
  view.token = queued.newToken;
  if (isApi(request)) {
    // 202 because the evaluation is still to come: the client follows Location to learn the
    // result. A new author's token travels in this JSON view, as it does in the page below.
    response.status = 202;
    response.set_header("Location", "/api/submissions/" + std::to_string(queued.submission));
    response.set_content(submissionJson(view), kJson);
  } else if (view.token) {
    // A new author's token is shown on this answer alone: no address may
    // carry it. A reload posts again, and is refused for want of it.
    response.status = 200;
    response.set_content(submissionPage(view), kHtml);
  } else {
    // After the redirect, a reload reloads the submission's page.
    response.set_redirect("/submissions/" + std::to_string(queued.submission), 303);
  }
}
