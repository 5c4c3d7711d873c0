/*
 * Judges whether a core size can be used and words the refusal when it cannot. The functions keep
 * no state: they work from their arguments and fixed limits. Those returning an optional give the
 * complete message on refusal and nothing on acceptance.
 */
#include "core_size.h"

#include "rules.h"

bool isCoreSize(std::int64_t size) { return size >= 1 && size <= static_cast<std::int64_t>(rules::kLargestCoreSize); }

std::string coreSizeRangeFault(std::int64_t size) {
  return std::to_string(size) + " is not a core size from 1 to " + std::to_string(rules::kLargestCoreSize);
}

std::optional<std::string> objectCoreSizeFault(std::string_view path, std::uint32_t fileCoreSize,
                                               const RunCoreSize& run) {
  const std::string start = std::string(path) + ": error: compiled for core size " + std::to_string(fileCoreSize);
  if (!isCoreSize(fileCoreSize)) {
    return start + ", outside 1 to " + std::to_string(rules::kLargestCoreSize);
  }
  // The sizes are compared only when the run's own size is valid: with a run size of 0, a file
  // compiled for 8000 gets no message here.
  if (isCoreSize(run.size) && fileCoreSize != run.size) {
    return start + ", not the " + std::to_string(run.size) + " of " +
           (run.origin.empty() ? std::string("the default") : run.origin);
  }
  return std::nullopt;
}

bool canPlace(std::uint32_t coreSize) { return coreSize != rules::kPlacementMargin; }

std::optional<std::string> placementFault(const RunCoreSize& run, std::string_view toolName) {
  if (canPlace(run.size)) {
    return std::nullopt;
  }
  const std::string fault = "core size " + std::to_string(run.size) + " leaves no room to place two programs " +
                            std::to_string(rules::kMinimumDistance) + " words apart";
  // An origin starting with "--" is an option, so the tool's name leads the message; any other
  // origin is a file path and leads it itself.
  if (run.origin.empty() || run.origin.starts_with("--")) {
    return std::string(toolName) + ": error: " + (run.origin.empty() ? "" : run.origin + ": ") + fault;
  }
  return run.origin + ": error: " + fault;
}
