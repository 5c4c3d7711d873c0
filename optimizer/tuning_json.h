#pragma once

// A tuning run's state as its JSON document, which --resume and --merge
// read back.

#include <string>

#include "failure.h"
#include "tuning.h"

// The JSON document (two-space indentation, one line per candidate and per
// skipped candidate, a final newline). Equal states give equal text.
std::string tuningJson(const Tuning& tuning);

// Reads a document that tuningJson wrote; a failure's line says what is
// wrong, without the file's name.
Result<Tuning> parseTuning(const std::string& text);
