// The battle loop for cores that track their writes.
#include "dispatch_loop.h"

template std::int32_t Core::runDispatched<true>(int firstMover, std::int32_t budget, bool oneStep);
