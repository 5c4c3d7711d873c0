#pragma once

// What the hill's handlers read from a request: a number in its path,
// whether it asks for JSON, the fields and body of a submission, and the
// submitter's token.

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "hill_config.h"

// The types of the hill's answers.
inline constexpr const char* kHtml = "text/html; charset=utf-8";
inline constexpr const char* kJson = "application/json";

// The largest request body read: the largest source, URL-encoded (each
// byte at most three), and room for the other fields.
std::size_t bodyLimit(const HillLimits& limits);
// The refusal of a request over that limit.
std::string tooLargeMessage(std::size_t maxSource);

// A non-negative decimal number, the whole of `text`; nothing otherwise.
std::optional<std::int64_t> idOf(const std::string& text);

// Whether the request is for the JSON API (its path starts with /api/).
bool isApi(const httplib::Request& request);

// Whether the query string of the request's target names the field.
bool inQuery(const httplib::Request& request, const std::string& field);

// What a submission's request brings: the fields of a form (URL-encoded or
// multipart), and the body as it came.
struct Posted {
  std::map<std::string, std::string> fields;
  std::string body;
  bool tooLarge = false;
  bool complete = false;  // read to its end
};

// Reads the body, of at most `maxBytes`, through the library's content
// reader, which, unlike its own reading, puts no 8 KiB limit on a
// URL-encoded form.
Posted readPosted(const httplib::Request& request, const httplib::ContentReader& reader, std::size_t maxBytes);

// The token of a request: "Authorization: Bearer TOKEN" (the scheme in any
// letter case), else the form's token field, each without surrounding
// spaces; nothing when neither holds one. A token in the query string is
// never taken (the handler refuses it).
std::optional<std::string> tokenOf(const httplib::Request& request, const Posted& posted);

// The source of a submission: the form's source field; else the whole
// body, which is what `curl --data-binary @FILE` sends (as a URL-encoded
// form, by default, but with no source field).
std::string sourceOf(const Posted& posted);
