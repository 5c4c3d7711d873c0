/*
 * Measures how many edits separate two names and keeps the nearest candidate seen so far. A
 * ClosestName fixes its limit from the misspelt name, consider() is called once per candidate, and
 * didYouMean() turns the result into the tail of a message. The limit also bounds the distance
 * computation, which gives up early on candidates too far off.
 */
#include "suggestion.h"

#include <algorithm>
#include <vector>

namespace {

char folded(char c, bool ignoreCase) { return ignoreCase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The edits from `a` to `b` (with swaps of neighbours), or `limit` + 1 when
// they are more than `limit`. Only a band of `limit` around the diagonal can
// stay within it, so the work is the length times the limit.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit, bool ignoreCase) {
  const std::size_t tooFar = limit + 1;
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) {
    return tooFar;
  }
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> before(width, tooFar), previous(width, tooFar), current(width, tooFar);
  for (std::size_t j = 0; j <= std::min(b.size(), limit); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The rows are reused, so cells outside the band must be reset to read as too far.
    std::fill(current.begin(), current.end(), tooFar);
    const std::size_t first = i > limit ? i - limit : 0;
    const std::size_t last = std::min(b.size(), i + limit);
    if (first == 0) current[0] = i;
    std::size_t rowBest = current[0];
    for (std::size_t j = std::max<std::size_t>(first, 1); j <= last; ++j) {
      const bool same = folded(a[i - 1], ignoreCase) == folded(b[j - 1], ignoreCase);
      std::size_t value = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      // For "MVO" and "MOV" the swap adds 1 to the distance 0 between "M" and "M", two rows back,
      // where two changes would cost 2.
      if (i > 1 && j > 1 && folded(a[i - 1], ignoreCase) == folded(b[j - 2], ignoreCase) &&
          folded(a[i - 2], ignoreCase) == folded(b[j - 1], ignoreCase)) {
        value = std::min(value, before[j - 2] + 1);
      }
      current[j] = std::min(value, tooFar);
      rowBest = std::min(rowBest, current[j]);
    }
    // Later rows build on this one at no lower cost. A swap reaching back past it cannot help
    // either: a cell there below the limit would have put one within the limit in this row.
    if (rowBest > limit) {
      return tooFar;
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], tooFar);
}

}  // namespace

// A name of 3 letters allows 1 edit, one of 7 allows 2. The best distance starts just past the
// limit, so any accepted candidate beats it.
ClosestName::ClosestName(std::string_view name, bool ignoreCase)
    : name_(name), ignoreCase_(ignoreCase), limit_(std::max<std::size_t>(1, name.size() / 3)), bestDistance_(limit_ + 1) {}

void ClosestName::consider(std::string_view candidate) {
  if (candidate.empty()) {
    return;
  }
  const std::size_t distance = editDistance(name_, candidate, limit_, ignoreCase_);
  // Distance 0 is the name itself, which is no correction; when case is ignored, that includes a
  // spelling that differs only in case.
  if (distance == 0 || distance > limit_) {
    return;
  }
  if (distance < bestDistance_ || (distance == bestDistance_ && best_ && candidate < *best_)) {
    bestDistance_ = distance;
    best_ = std::string(candidate);
  }
}

std::string didYouMean(const ClosestName& closest) {
  return closest.best() ? "; did you mean '" + *closest.best() + "'?" : std::string();
}
