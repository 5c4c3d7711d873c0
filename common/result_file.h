#pragma once

// The results that a run wrote (JSON), read back whole: by Zuntour's merge
// and by Zunopt's merge and resumed runs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"
#include "file_io.h"

// The whole text of the file `path`, of at most `bound` bytes (one of
// read_bound's, file_io.h), whatever the file's type: a pipe is read up to
// its end. A failure is one line, "PATH: error: ...", as readBoundedFile
// words it, with `kind` (such as "a tournament result") for what the file
// should be.
Result<std::string> readResultFile(const std::string& path, std::size_t bound, std::string_view kind);

// What is wrong with the version that a result file states (`written`, as
// "settings.version" holds it) for this version of the tools to read it:
// not MAJOR.MINOR.PATCH, or a later major version, whose results may hold
// what this one does not know. Nothing when it can be read.
std::optional<std::string> resultVersionFault(std::string_view written);
