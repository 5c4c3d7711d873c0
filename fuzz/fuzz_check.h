#pragma once

// A broken property is a finding like a crash: the target says which one
// and aborts, which libFuzzer records as a crash with its input, and the
// replay main as a failed test.

#include <cstdio>
#include <cstdlib>
#include <string_view>

[[noreturn]] inline void fuzzFailure(std::string_view property, std::string_view detail = {}) {
  std::fprintf(stderr, "Broken property: %.*s\n", static_cast<int>(property.size()), property.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::fflush(stderr);
  std::abort();
}

inline void fuzzCheck(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) {
    fuzzFailure(property, detail);
  }
}
