#include "page.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "instruction_text.h"
#include "palette.h"
#include "page_template.h"

namespace {

nlohmann::json colourJson(const Rgb& colour) { return {colour.red, colour.green, colour.blue}; }

// The battle data for the page's script. Text from the warriors' files may be
// anything: invalid UTF-8 is replaced, and "<" is escaped so that nothing in
// it can end the script element that holds it.
std::string battleJson(const PageContent& content) {
  const RecordedRound& round = *content.round;
  const Trace& trace = round.trace;
  nlohmann::json programs = nlohmann::json::array();
  for (std::size_t p = 0; p < content.programs.size(); ++p) {
    const PageProgram& program = content.programs[p];
    programs.push_back({{"name", program.name},
                        {"load", program.loadAddress},
                        {"length", program.length},
                        {"start", trace.starts[p]},
                        {"colour", colourJson(palette::programColour(p))}});
  }
  nlohmann::json battle = {
      {"title", content.title},
      {"coreSize", trace.coreSize},
      {"fieldWidth", fieldWidthFor(trace.coreSize)},
      {"columns", palette::mapColumns(trace.coreSize)},
      {"programs", programs},
      {"steps", round.encoded.steps},
      {"outcome", round.outcome.lines},
      {"queuesAtEnd", round.queuesAtEnd},
      {"background", colourJson(palette::kBackground)},
      {"mark", colourJson(palette::kMark)},
      {"fadeSteps", palette::kFadeSteps},
      {"fadeFloor", palette::kFadeFloor},
  };
  // Only a round by the '94 rules says so, with its P-space if it has one.
  if (content.rules94) {
    battle["rules"] = "94";
  }
  if (!round.pSpace.empty()) {
    nlohmann::json pSpace = nlohmann::json::array();
    for (const PSpaceCells& cells : round.pSpace) {
      nlohmann::json written = nlohmann::json::array();
      for (const auto& [index, value] : cells.written) {
        written.push_back({index, value});
      }
      pSpace.push_back({{"resultBefore", cells.resultBefore}, {"result", cells.result}, {"written", written}});
    }
    battle["pspace"] = pSpace;
  }
  const std::string text = battle.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '<') {
      escaped += "\\u003c";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two digits of every 12 bits, so that a group of three bytes takes two
// lookups.
constexpr auto kDigitPairs = [] {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t bits = 0; bits < pairs.size(); ++bits) {
    pairs[bits] = {kBase64Digits[bits >> 6], kBase64Digits[bits & 63]};
  }
  return pairs;
}();

std::size_t base64Size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes the digits of `groups` whole groups of three bytes from `in` at
// `digit`; returns the end of them.
char* wholeGroups(char* digit, const unsigned char* in, std::size_t groups) {
  // Two groups at a time, from one load of eight bytes while that many
  // remain: 48 bits, four pairs of digits.
  if constexpr (std::endian::native == std::endian::little) {
    for (; groups >= 3; groups -= 2, in += 6, digit += 8) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, in, sizeof bits);
      bits = __builtin_bswap64(bits) >> 16;
      std::memcpy(digit, kDigitPairs[bits >> 36].data(), 2);
      std::memcpy(digit + 2, kDigitPairs[(bits >> 24) & 4095].data(), 2);
      std::memcpy(digit + 4, kDigitPairs[(bits >> 12) & 4095].data(), 2);
      std::memcpy(digit + 6, kDigitPairs[bits & 4095].data(), 2);
    }
  }
  for (const unsigned char* end = in + groups * 3; in != end; in += 3) {
    const std::uint32_t group = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(digit, kDigitPairs[group >> 12].data(), 2);
    std::memcpy(digit + 2, kDigitPairs[group & 4095].data(), 2);
    digit += 4;
  }
  return digit;
}

// The last group, of `rest` (1 or 2) bytes, padded.
void lastGroup(char* digit, const unsigned char* in, std::size_t rest) {
  assert(rest == 1 || rest == 2);
  const std::uint32_t group = (std::uint32_t{in[0]} << 16) | (rest == 2 ? std::uint32_t{in[1]} << 8 : 0);
  digit[0] = kBase64Digits[(group >> 18) & 63];
  digit[1] = kBase64Digits[(group >> 12) & 63];
  digit[2] = rest == 2 ? kBase64Digits[(group >> 6) & 63] : '=';
  digit[3] = '=';
}

// Writes the base64 digits of `first` followed by `second`, as of one run
// of bytes, at `digit`: base64Size of their sizes together.
void base64Into(char* digit, std::string_view first, std::string_view second) {
  const auto* in = reinterpret_cast<const unsigned char*>(first.data());
  digit = wholeGroups(digit, in, first.size() / 3);
  // The bytes of `first` after its whole groups, with the first of `second`.
  std::array<unsigned char, 3> joint{};
  std::size_t joined = 0;
  for (std::size_t i = first.size() / 3 * 3; i < first.size(); ++i) {
    joint[joined++] = in[i];
  }
  if (joined > 0) {
    for (; joined < joint.size() && !second.empty(); ++joined) {
      joint[joined] = static_cast<unsigned char>(second.front());
      second.remove_prefix(1);
    }
    if (joined < 3) {
      lastGroup(digit, joint.data(), joined);
      return;
    }
    digit = wholeGroups(digit, joint.data(), 1);
  }
  in = reinterpret_cast<const unsigned char*>(second.data());
  digit = wholeGroups(digit, in, second.size() / 3);
  if (second.size() % 3 != 0) {
    lastGroup(digit, in + second.size() / 3 * 3, second.size() % 3);
  }
}

}  // namespace

std::string base64(std::string_view first, std::string_view second) {
  std::string out(base64Size(first.size() + second.size()), '=');
  base64Into(out.data(), first, second);
  return out;
}

namespace {

// The text of the page in order: the template's pieces between its markers,
// and what replaces each marker, the trace's digits in pieces of a few tens
// of kilobytes, so that a page of a long round is never held whole.
// `size`, if given, first hears the length of the whole page.
void writePage(const PageContent& content, const std::function<void(std::size_t)>& size,
               const std::function<void(std::string_view)>& out) {
  assert(content.round != nullptr);
  const EncodedTrace& trace = content.round->encoded;
  const std::string battle = battleJson(content);
  struct Part {
    std::string_view marker;
    std::string_view text;
    std::size_t at = 0;
  };
  constexpr std::string_view kTraceMarker = "{{trace}}";
  std::array<Part, 4> parts = {{{"{{style}}", page_template::kCss},
                                {"{{script}}", page_template::kScript},
                                {kTraceMarker, {}},
                                {"{{battle}}", battle}}};
  const std::string_view html = page_template::kHtml;
  std::size_t total = html.size();
  for (Part& part : parts) {
    part.at = html.find(part.marker);
    assert(part.at != std::string_view::npos);
    total += (part.marker == kTraceMarker ? base64Size(trace.size()) : part.text.size()) - part.marker.size();
  }
  if (size) {
    size(total);
  }
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.at < b.at; });
  std::size_t from = 0;
  for (const Part& part : parts) {
    out(html.substr(from, part.at - from));
    if (part.marker != kTraceMarker) {
      out(part.text);
    } else {
      // The head with the body's first bytes, as many as end a group of
      // three, then the body in whole groups: no digits but the last are
      // padded.
      constexpr std::size_t kPieceBytes = 3 * 16384;
      std::string_view body = trace.body();
      const std::size_t first = std::min(body.size(), (3 - trace.head.size() % 3) % 3 + kPieceBytes);
      std::string digits(base64Size(trace.head.size() + first), '=');
      base64Into(digits.data(), trace.head, body.substr(0, first));
      out(digits);
      body.remove_prefix(first);
      while (!body.empty()) {
        const std::size_t piece = std::min(body.size(), kPieceBytes);
        digits.resize(base64Size(piece));
        base64Into(digits.data(), body.substr(0, piece), {});
        out(digits);
        body.remove_prefix(piece);
      }
    }
    from = part.at + part.marker.size();
  }
  out(html.substr(from));
}

}  // namespace

std::string battlePage(const PageContent& content) {
  std::string page;
  writePage(
      content, [&](std::size_t size) { page.reserve(size); }, [&](std::string_view text) { page.append(text); });
  return page;
}

void writeBattlePage(const PageContent& content, const std::function<void(std::string_view)>& out) {
  writePage(content, {}, out);
}
