// The battle loop for cores that do not track their writes.
#include "dispatch_loop.h"

template std::int32_t Core::runDispatched<false>(int firstMover, std::int32_t budget, bool oneStep);
