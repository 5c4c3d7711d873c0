#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Finds the name that a misspelt one most likely meant, for "did you mean"
// in a message: among the candidates offered, the one fewest edits away (a
// letter added, left out, changed, or two neighbours swapped), if that is at
// most a third of the name's length (at least one edit). Ties go to the
// candidate first in alphabetical order, so that the answer does not depend
// on the order of offering.
class ClosestName {
 public:
  // `ignoreCase` compares letters in any case, as opcodes are read.
  ClosestName(std::string_view name, bool ignoreCase);

  void consider(std::string_view candidate);
  // The best candidate; nothing when none is close enough.
  const std::optional<std::string>& best() const { return best_; }

 private:
  std::string name_;
  bool ignoreCase_;
  std::size_t limit_;
  std::size_t bestDistance_;
  std::optional<std::string> best_;
};

// "; did you mean 'NAME'?" for the best candidate, or nothing.
std::string didYouMean(const ClosestName& closest);
