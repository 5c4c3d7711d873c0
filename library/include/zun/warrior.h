#pragma once

// A warrior, assembled from source text or a file, or read from an object
// file, once; it can then play any number of matches, on any threads at once.
// Copies share the one assembled program.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zun/error.h"
#include "zun/export.h"
#include "zun/settings.h"

namespace zun {

class ZUN_API Warrior {
 public:
  // The ;name line of the source, else the file name without directory and
  // extension (empty for source text given without a file name).
  const std::string& name() const;
  const std::string& author() const;        // the ;author line; empty without one
  const std::string& file() const;          // the path or label as given
  std::uint32_t length() const;             // words loaded into the core
  std::uint32_t start() const;              // the instruction its first process starts at
  std::optional<std::int64_t> pin() const;  // the PIN of a '94 source
  // The content hash that seeds its matches (Zuntour's "hash"), and its 16
  // hexadecimal digits.
  std::uint64_t hash() const;
  std::string hashText() const;
  // The warnings that assembling and loading gave.
  const std::vector<Diagnostic>& warnings() const;
  // The settings it was assembled for, and what they came to.
  const Settings& settings() const;
  const Rules& rules() const;

  // The warrior as bytes, and the warrior again from them, in another
  // process too (Python's pickle): its program, names, settings and
  // warnings. Bytes that are not such a warrior of this version of the
  // library throw zun::Error.
  std::string toBytes() const;
  static Warrior fromBytes(std::string_view bytes);

  struct Impl;
  explicit Warrior(std::shared_ptr<const Impl> impl);
  // What the warrior holds; throws zun::Error for a warrior moved from.
  const Impl& impl() const;

 private:
  std::shared_ptr<const Impl> impl_;
};

// Assembles RedCode source text as Zuntour assembles a source file with the
// same settings; `file` names it in the messages (and, without a ;name line,
// gives its name). Throws AssemblyError with every diagnostic when it does
// not assemble or the rules refuse it, zun::Error for bad settings.
ZUN_API Warrior assemble(std::string_view source, const Settings& settings = {}, const std::string& file = "");

// Loads a warrior from a file as Zuntour does: a source, or an object file
// (NAME.obj) made for the settings' core size. Throws as assemble does
// (AssemblyError also for a file that cannot be read).
ZUN_API Warrior load(const std::string& path, const Settings& settings = {});

}  // namespace zun
