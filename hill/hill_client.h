#pragma once

// The client side of a hill: `Zunhill submit` sends a source to a hill's
// JSON API and follows its submission until it is evaluated.

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "failure.h"

namespace httplib {
class Client;
}  // namespace httplib

// A hill's address: http://HOST[:PORT][/BASE].
struct HillUrl {
  std::string origin;  // scheme://host[:port]
  std::string base;    // the path before /api/, without a trailing slash
};

// The address of --url TEXT, or why it is none.
Result<HillUrl> parseHillUrl(const std::string& text);

class HillClient {
 public:
  explicit HillClient(HillUrl url);
  ~HillClient();
  HillClient(const HillClient&) = delete;
  HillClient& operator=(const HillClient&) = delete;

  const HillUrl& url() const { return url_; }

  // Submits a source (with the author's token, when not empty): the queued
  // submission's JSON, or the hill's refusal, with the assembler's lines
  // naming `file` instead of the name the hill gave the source.
  Result<nlohmann::json> submit(const std::string& source, const std::string& token, const std::string& file);
  // The submission's JSON as it is now.
  Result<nlohmann::json> submission(std::int64_t id);
  // The submission's JSON once it waits no more, asking again and again
  // until `deadline`; the last JSON (still waiting) when the deadline came.
  Result<nlohmann::json> waitForEvaluation(nlohmann::json state, std::chrono::steady_clock::time_point deadline);

 private:
  HillUrl url_;
  std::unique_ptr<httplib::Client> http_;
};

// A line of the hill's answer that names the submitted source, with `file`
// in its place.
std::string namingFile(const std::string& line, const std::string& file);
