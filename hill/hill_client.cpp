/*
 * Turns calls into HTTP requests to a hill and its answers into JSON objects or Failures made of
 * printable lines. An address is first split into an origin, which the HTTP client connects to,
 * and a base path, which goes in front of /api/ in the requests. An unexpected status or a lost
 * connection ends in refusal, a success in jsonBody. waitForEvaluation polls through submission,
 * starting from JSON that the caller already has.
 */
#include "hill_client.h"

#include <httplib.h>

#include <thread>
#include <vector>

#include "hill_submission.h"

namespace {

std::string clientError(const std::string& message) { return errorLine("Zunhill", message); }

// The refusal of a response: its status and the lines of its JSON body.
Failure refusal(const httplib::Result& result, const HillUrl& url, const std::string& path,
                const std::string& file = "") {
  // Without a response there is no status or body to read, so this case has to return before
  // result is dereferenced below.
  if (!result) {
    if (result.error() == httplib::Error::Connection) {
      return Failure{{clientError("cannot connect to " + url.origin)}};
    }
    return Failure{{clientError("no answer from " + url.origin + ": " + httplib::to_string(result.error()))}};
  }
  std::vector<std::string> lines{clientError("the hill answered " + std::to_string(result->status))};
  if (result->status == 404) {
    lines.back() += " for " + url.origin + path + " (is --url the hill's address?)";
  }
  // Parsed with exceptions off: a body that is not JSON, such as a proxy's HTML page, fails
  // is_object() and the status line stands alone.
  const nlohmann::json body = nlohmann::json::parse(result->body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_string()) {
    lines.back() += ": " + body["error"].get<std::string>();
    if (body.contains("lines") && body["lines"].is_array()) {
      for (const auto& item : body["lines"]) {
        if (item.is_string()) {
          lines.push_back(namingFile(item.get<std::string>(), file));
        }
      }
    }
  }
  return Failure{lines};
}

// Dereferences result unchecked, so callers first make sure that a response came.
Result<nlohmann::json> jsonBody(const httplib::Result& result) {
  nlohmann::json body = nlohmann::json::parse(result->body, nullptr, false);
  if (!body.is_object()) {
    return Failure{{clientError("the hill's answer is not JSON")}};
  }
  return body;
}

}  // namespace

Result<HillUrl> parseHillUrl(const std::string& text) {
  const std::size_t scheme = text.find("://");
  if (text.rfind("http://", 0) != 0 || scheme == std::string::npos) {
    return Failure{{clientError("--url: '" + text + "' is not an http:// address")}};
  }
  const std::size_t path = text.find('/', scheme + 3);
  HillUrl url;
  url.origin = text.substr(0, path);
  url.base = path == std::string::npos ? "" : text.substr(path);
  while (!url.base.empty() && url.base.back() == '/') {
    url.base.pop_back();
  }
  if (url.origin.size() == scheme + 3) {
    return Failure{{clientError("--url: '" + text + "' names no host")}};
  }
  return url;
}

// Swaps the label only at the very start of a line; other lines, or an empty file, leave the text
// unchanged.
std::string namingFile(const std::string& line, const std::string& file) {
  const std::string label = std::string(kSubmissionLabel) + ":";
  return file.empty() || line.rfind(label, 0) != 0 ? line : file + ":" + line.substr(label.size());
}

HillClient::HillClient(HillUrl url) : url_(std::move(url)), http_(std::make_unique<httplib::Client>(url_.origin)) {
  http_->set_connection_timeout(10, 0);
  http_->set_read_timeout(60, 0);
}

HillClient::~HillClient() = default;

Result<nlohmann::json> HillClient::submit(const std::string& source, const std::string& token,
                                          const std::string& file) {
  httplib::Headers headers;
  if (!token.empty()) {
    headers.emplace("Authorization", "Bearer " + token);
  }
  const std::string path = url_.base + "/api/submit";
  const httplib::Result posted = http_->Post(path, headers, source, "text/plain");
  if (!posted || posted->status != 202) {
    return refusal(posted, url_, path, file);
  }
  return jsonBody(posted);
}

Result<nlohmann::json> HillClient::submission(std::int64_t id) {
  const std::string path = url_.base + "/api/submissions/" + std::to_string(id);
  const httplib::Result got = http_->Get(path);
  if (!got || got->status != 200) {
    return refusal(got, url_, path);
  }
  return jsonBody(got);
}

Result<nlohmann::json> HillClient::waitForEvaluation(nlohmann::json state,
                                                     std::chrono::steady_clock::time_point deadline) {
  const std::int64_t id = state.value("submission", std::int64_t{0});
  // The deadline is tested before the sleep, so the call may overrun it by 200 ms and one request.
  // A state that is not waiting returns at once without asking the hill.
  while (state.value("state", std::string()) == "waiting" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Result<nlohmann::json> now = submission(id);
    if (!now.ok()) {
      return now;
    }
    state = std::move(now.value());
  }
  return state;
}
