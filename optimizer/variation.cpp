/*
 * Turns the text of a variation into a checked range and numbers the combinations of such ranges.
 * parseVariation splits NAME=LO..HI/STEP at its separators, hands each numeric part to number and
 * returns a Failure built by fault at the first rule broken. Grid relies on those checks: a step
 * of 1 or more and LO <= HI give each variation at least one value, so its divisions by count()
 * are defined.
 */
#include "variation.h"

#include <charconv>
#include <optional>

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isWordChar(char c) { return isLetter(c) || (c >= '0' && c <= '9'); }

// A whole number of at most 18 digits with an optional sign.
std::optional<std::int64_t> number(std::string_view text) {
  std::string_view digits = text;
  // from_chars accepts no plus sign, so the sign is taken off first and applied at the end.
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    digits.remove_prefix(1);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // With at most 18 digits, HI - LO stays below 2 * 10^18, so the subtraction in count() cannot
  // overflow an int64.
  if (digits.empty() || digits.size() > 18 || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return text[0] == '-' ? -value : value;
}

Failure fault(std::string_view text, const std::string& why) {
  std::string message = "'";
  message.append(text).append("' ").append(why);
  return Failure{{message}};
}

}  // namespace

Result<Variation> parseVariation(std::string_view text) {
  constexpr const char* kForm = "is not NAME=LO..HI or NAME=LO..HI/STEP";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || !isLetter(text[0])) {
    return fault(text, kForm);
  }
  Variation variation;
  variation.name = std::string(text.substr(0, equals));
  for (char c : variation.name) {
    if (!isWordChar(c)) {
      return fault(text, kForm);
    }
  }
  std::string_view range = text.substr(equals + 1);
  const std::size_t dots = range.find("..");
  if (dots == std::string_view::npos) {
    return fault(text, kForm);
  }
  std::string_view high = range.substr(dots + 2);
  std::string_view step = "1";
  if (const std::size_t slash = high.find('/'); slash != std::string_view::npos) {
    step = high.substr(slash + 1);
    high = high.substr(0, slash);
  }
  const auto lowValue = number(range.substr(0, dots));
  const auto highValue = number(high);
  const auto stepValue = number(step);
  if (!lowValue || !highValue || !stepValue) {
    return fault(text, std::string(kForm) + " with whole numbers of at most 18 digits");
  }
  if (*lowValue > *highValue) {
    return fault(text, "is an empty range: " + std::to_string(*lowValue) + " is above " + std::to_string(*highValue));
  }
  if (*stepValue < 1) {
    return fault(text, "has the step " + std::to_string(*stepValue) + ": a step is 1 or more");
  }
  variation.low = *lowValue;
  variation.high = *highValue;
  variation.step = *stepValue;
  return variation;
}

std::uint64_t Grid::size() const {
  std::uint64_t size = 1;
  for (const Variation& variation : variations_) {
    const std::uint64_t count = variation.count();
    // Testing count first keeps both factors at or below 10^7, so the product fits 64 bits.
    if (count > kMaxCandidates || size * count > kMaxCandidates) {
      return kMaxCandidates + 1;
    }
    size *= count;
  }
  return size;
}

std::vector<std::int64_t> Grid::values(std::uint64_t index) const {
  std::vector<std::int64_t> values(variations_.size());
  // The index is read as a mixed-radix number, last variation first. With A=1..3 and B=0..10/5,
  // index 5 gives B 5 % 3 = 2, so 10, then A 5 / 3 = 1, so 2.
  for (std::size_t i = variations_.size(); i-- > 0;) {
    const Variation& variation = variations_[i];
    values[i] = variation.low + static_cast<std::int64_t>(index % variation.count()) * variation.step;
    index /= variation.count();
  }
  return values;
}
