/*
 * Allocates the ring's zeroed slots without throwing std::bad_alloc, passing a failure to
 * reportFailure, then records the capacity.
 */
#include "process_queue.h"

#include <new>

#include "reporter.h"

ProcessQueue::ProcessQueue(std::uint32_t capacity) {
  assert(capacity != 0);
  storage_.reset(new (std::nothrow) std::uint32_t[capacity]());
  if (!storage_) {
    reportFailure({"Error allocating memory for queue"});
  }
  ring_.slots = storage_.get();
  ring_.capacity = capacity;
}
