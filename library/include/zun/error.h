#pragma once

// What goes wrong in libzun: every function that cannot do what it was asked
// throws a zun::Error with a message that says why (bad settings, a warrior
// that does not load, a match that cannot be played). A source that does not
// assemble throws the AssemblyError, which holds every message of the
// assembler.

#include <stdexcept>
#include <string>
#include <vector>

#include "zun/export.h"

namespace zun {

class ZUN_API Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message);
};

// One message about a warrior: from the assembler, at a line and column of
// the source (counting from 1; columns count bytes), or about the warrior as
// a whole (line and column 0), such as a RET that the '94 rules do not have.
struct ZUN_API Diagnostic {
  enum class Severity { Error, Warning };

  Severity severity = Severity::Error;
  std::string file;  // the file, or the label the source text was given
  int line = 0;
  int column = 0;
  std::string message;

  // "FILE:LINE:COLUMN: error: MESSAGE" as the tools print it ("FILE: error:
  // MESSAGE" without a line; "warning" for a warning).
  std::string text() const;
};

class ZUN_API AssemblyError : public Error {
 public:
  explicit AssemblyError(std::vector<Diagnostic> diagnostics);
  // The errors and warnings, in the order the tools print them.
  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

 private:
  std::vector<Diagnostic> diagnostics_;
};

// A call stopped because PlayOptions::stopRequested asked it to.
class ZUN_API Stopped : public Error {
 public:
  Stopped();
};

}  // namespace zun
