#pragma once

// Writing a whole output file so that it appears only complete: the bytes go
// to a temporary file beside it, which is renamed into place at the end.

#include <optional>
#include <string>
#include <string_view>

// Replaces the file at `path` by `bytes`. Returns a message naming the path
// when it fails, in which case the file at `path` is left as it was.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes);
