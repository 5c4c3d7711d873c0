#pragma once

// Every part of a step is inlined into the core's plain step and into the
// handlers of the battle loop when optimising. Without optimisation the
// parts stay calls, which keeps the loop's frame small there.
#ifdef __OPTIMIZE__
#define STEP_INLINE [[gnu::always_inline]] inline
#else
#define STEP_INLINE inline
#endif
