#include "page.h"

#include <array>
#include <cassert>
#include <cstring>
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
      {"steps", trace.steps.size()},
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

// Replaces the one occurrence of `marker` in `text`.
void fill(std::string& text, std::string_view marker, std::string_view value) {
  const std::size_t at = text.find(marker);
  assert(at != std::string::npos);
  text.replace(at, marker.size(), value);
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

}  // namespace

std::string base64(const std::string& bytes) {
  // A page holds a round's trace, hundreds of kilobytes: written in place,
  // without a size check per digit.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* digit = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(digit, kDigitPairs[group >> 12].data(), 2);
    std::memcpy(digit + 2, kDigitPairs[group & 4095].data(), 2);
    digit += 4;
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    const std::uint32_t group = (std::uint32_t{in[whole]} << 16) | (rest == 2 ? std::uint32_t{in[whole + 1]} << 8 : 0);
    digit[0] = kBase64Digits[(group >> 18) & 63];
    digit[1] = kBase64Digits[(group >> 12) & 63];
    if (rest == 2) {
      digit[2] = kBase64Digits[(group >> 6) & 63];
    }
  }
  return out;
}

std::string battlePage(const PageContent& content) {
  assert(content.round != nullptr);
  const std::string trace = base64(encodeTrace(content.round->trace));
  const std::string battle = battleJson(content);
  // Room for all of it at once: the trace is most of a page, and each fill
  // would otherwise copy the page into a larger buffer.
  std::string page;
  page.reserve(page_template::kHtml.size() + page_template::kCss.size() + page_template::kScript.size() +
               trace.size() + battle.size());
  page = page_template::kHtml;
  fill(page, "{{style}}", page_template::kCss);
  fill(page, "{{script}}", page_template::kScript);
  fill(page, "{{trace}}", trace);
  // Last, so that no text from the warriors' files is searched for markers.
  fill(page, "{{battle}}", battle);
  return page;
}
