#pragma once

// Reduction modulo the core size, the one place that the engine, the
// assembler and the viewer reduce a value to an address or a field through.

#include <cassert>
#include <cstdint>

// How large a value to be reduced can be. Execution keeps every field it
// computes below the core size, so where all fields of a core are residues
// a step only ever reduces a sum of two residues (Residues). A field read
// from an object file may hold any 25-bit value, and a core that holds one
// needs the general form (Any).
enum class ValueRange { Residues, Any };

// x mod size, where a bound on x is known (above).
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

// x mod size for a value that no bound holds: a product, a quotient, an
// address from outside, an assembled expression. The division, in the width
// that x comes in; a negative x counts back from size, so that -1 is
// size - 1.
[[gnu::always_inline]] inline std::uint32_t residue(std::uint32_t x, std::uint32_t size) {
  assert(size != 0);
  return x % size;
}
[[gnu::always_inline]] inline std::uint32_t residue(std::uint64_t x, std::uint32_t size) {
  assert(size != 0);
  return static_cast<std::uint32_t>(x % size);
}
[[gnu::always_inline]] inline std::uint32_t residue(std::int64_t x, std::uint32_t size) {
  assert(size != 0);
  const std::int64_t remainder = x % std::int64_t{size};
  return static_cast<std::uint32_t>(remainder < 0 ? remainder + std::int64_t{size} : remainder);
}
