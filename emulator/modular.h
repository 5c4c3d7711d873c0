#pragma once

// Reduction modulo the core size, the one helper that every part of the
// engine uses for it.

#include <cassert>
#include <cstdint>

// How large a value to be reduced can be. Execution keeps every field it
// computes below the core size, so where all fields of a core are residues
// a step only ever reduces a sum of two residues (Residues). A field read
// from an object file may hold any 25-bit value, and a core that holds one
// needs the general form (Any).
enum class ValueRange { Residues, Any };

// x mod size.
template <ValueRange kRange>
[[gnu::always_inline]] inline std::uint32_t reduce(std::uint32_t x, std::uint32_t size) {
  assert(size != 0);
  if constexpr (kRange == ValueRange::Residues) {
    // x < 2 * size: one subtraction, whose borrow is the comparison, and a
    // conditional move. No branch, which would be mispredicted where a sum
    // wraps one time and not the next.
    assert(x < 2 * std::uint64_t{size});
    std::uint32_t wrapped;
    return __builtin_sub_overflow(x, size, &wrapped) ? x : wrapped;
  } else {
    // Sums of an address and a field or two are below 3 * size when the
    // fields are residues; anything larger takes the division.
    if (x >= size) {
      x -= size;
      if (x >= size) {
        x -= size;
        if (x >= size) [[unlikely]] {
          x %= size;
        }
      }
    }
    return x;
  }
}
