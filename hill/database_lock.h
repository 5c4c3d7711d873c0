#pragma once

// The one server of a hill's database: an exclusive lock on the database
// file (flock, which SQLite's own locks do not touch), held while the
// object lives, so that a second server on the same file refuses to start.
// The lock goes with the process, so a server killed leaves none behind.

#include <optional>
#include <string>

#include "failure.h"

class DatabaseLock {
 public:
  static Result<DatabaseLock> acquire(const std::string& path);
  DatabaseLock(DatabaseLock&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
  DatabaseLock& operator=(DatabaseLock&&) = delete;
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;
  // Closed only after every connection to the database is: closing a
  // descriptor of the file drops the process's SQLite locks on it.
  ~DatabaseLock();

 private:
  explicit DatabaseLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};
