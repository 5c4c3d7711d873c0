#include "page.h"

#include <cassert>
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
                        {"colour", colourJson(palette::kPrograms[p])}});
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

}  // namespace

std::string base64(const std::string& bytes) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto byteAt = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += kDigits[(group >> 6) & 63];
    out += kDigits[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t group = (byteAt(i) << 16) | (rest == 2 ? byteAt(i + 1) << 8 : 0);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += rest == 2 ? kDigits[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string battlePage(const PageContent& content) {
  assert(content.round != nullptr);
  std::string page(page_template::kHtml);
  fill(page, "{{style}}", page_template::kCss);
  fill(page, "{{script}}", page_template::kScript);
  fill(page, "{{trace}}", base64(encodeTrace(content.round->trace)));
  // Last, so that no text from the warriors' files is searched for markers.
  fill(page, "{{battle}}", battleJson(content));
  return page;
}
