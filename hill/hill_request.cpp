/*
 * Turns a submission's HTTP request into the plain values its handler works with. readPosted has
 * to run first: it drains the body through the library's reader into a Posted, and tokenOf and
 * sourceOf then choose from that, with the Authorization header taking precedence for the token.
 * The remaining functions look only at the path, the query string or a number's text, and need no
 * body.
 */
#include "hill_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace {

std::string trimmed(std::string text) {
  constexpr const char* kSpaces = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpaces);
  // Text of spaces alone has to leave here: substr throws when its start is npos.
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

std::optional<std::string> nonEmpty(std::string text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

}  // namespace

std::size_t bodyLimit(const HillLimits& limits) { return limits.maxSourceBytes * 3 + 64 * 1024; }

std::string tooLargeMessage(std::size_t maxSource) {
  return "the request is too large: this hill takes a source of at most " + std::to_string(maxSource) + " bytes";
}

// from_chars skips no leading space and takes no plus sign, and `stop != end` turns down "12a".
// Empty text and a number beyond 64 bits come back as an error.
std::optional<std::int64_t> idOf(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < 0) {
    return std::nullopt;
  }
  return value;
}

bool isApi(const httplib::Request& request) { return request.path.rfind("/api/", 0) == 0; }

bool inQuery(const httplib::Request& request, const std::string& field) {
  const std::size_t mark = request.target.find('?');
  if (mark == std::string::npos) {
    return false;
  }
  std::istringstream query(request.target.substr(mark + 1));
  for (std::string item; std::getline(query, item, '&');) {
    // An item without '=' counts too, since substr with npos keeps it whole: both "token" and
    // "token=x" name the field token.
    if (item.substr(0, item.find('=')) == field) {
      return true;
    }
  }
  return false;
}

Posted readPosted(const httplib::Request& request, const httplib::ContentReader& reader, std::size_t maxBytes) {
  Posted posted;
  std::size_t total = 0;
  const auto take = [&](std::string& into, const char* data, std::size_t length) {
    // `total` runs over all parts of a form, so the limit holds for their sum. It is checked
    // before the append, and returning false makes the reader stop.
    total += length;
    if (total > maxBytes) {
      posted.tooLarge = true;
      return false;
    }
    into.append(data, length);
    return true;
  };
  // The library refuses to read a body whose announced length is over its
  // limit; the answer is the same as for one that turns out too long.
  const auto overLimit = [&] {
    const std::string length = request.get_header_value("Content-Length");
    posted.tooLarge = posted.tooLarge || (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > maxBytes);
  };
  if (request.is_multipart_form_data()) {
    std::string* field = nullptr;
    posted.complete = reader(
        [&](const httplib::MultipartFormData& part) {
          // A map's elements do not move, so the pointer stays good while later parts are added. A
          // repeated part name starts afresh, so its last part wins.
          field = &posted.fields[part.name];
          field->clear();
          return true;
        },
        [&](const char* data, std::size_t length) { return field != nullptr && take(*field, data, length); });
    overLimit();
    return posted;
  }
  posted.complete = reader([&](const char* data, std::size_t length) { return take(posted.body, data, length); });
  overLimit();
  if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    httplib::Params params;
    httplib::detail::parse_query_text(posted.body, params);
    for (const auto& [name, value] : params) {
      posted.fields.emplace(name, value);
    }
  }
  return posted;
}

std::optional<std::string> tokenOf(const httplib::Request& request, const Posted& posted) {
  const std::string authorization = trimmed(request.get_header_value("Authorization"));
  constexpr std::string_view kBearer = "bearer ";
  // The strict comparison leaves at least one character after the seven of kBearer, and keeps
  // std::equal within the header.
  if (authorization.size() > kBearer.size() &&
      std::equal(kBearer.begin(), kBearer.end(), authorization.begin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    if (std::optional<std::string> token = nonEmpty(trimmed(authorization.substr(kBearer.size())))) {
      return token;
    }
  }
  const auto field = posted.fields.find("token");
  return field == posted.fields.end() ? std::nullopt : nonEmpty(trimmed(field->second));
}

std::string sourceOf(const Posted& posted) {
  const auto field = posted.fields.find("source");
  return field == posted.fields.end() ? posted.body : field->second;
}
