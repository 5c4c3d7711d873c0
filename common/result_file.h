#pragma once

// The results that a run wrote (JSON), read back whole: by Zuntour's merge
// and by Zunopt's merge and resumed runs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"

// The whole text of the file `path`, of at most `maxSize` bytes where its
// size is known (a pipe's is not). A failure is one line, "PATH: error: ...":
// the path is a directory, the file is larger (so not `kind`, such as "a
// tournament result"), or it cannot be opened or read.
Result<std::string> readResultFile(const std::string& path, std::uintmax_t maxSize, std::string_view kind);

// What is wrong with the version that a result file states (`written`, as
// "settings.version" holds it) for this version of the tools to read it:
// not MAJOR.MINOR.PATCH, or a later major version, whose results may hold
// what this one does not know. Nothing when it can be read.
std::optional<std::string> resultVersionFault(std::string_view written);
