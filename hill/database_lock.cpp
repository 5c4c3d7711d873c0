/*
 * Takes a non-blocking flock on a read-only descriptor of the database file and gives that
 * descriptor to the returned object, whose destructor closes it and so ends the lock.
 */
#include "database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Result<DatabaseLock> DatabaseLock::acquire(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return Failure{{path + ": error: cannot open the hill database: " + std::strerror(errno)}};
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may overwrite errno before the message is built.
    const int error = errno;
    ::close(descriptor);
    if (error == EWOULDBLOCK) {
      return Failure{{path + ": error: another Zunhill serves this hill already (one server a database)"}};
    }
    return Failure{{path + ": error: cannot lock the hill database: " + std::strerror(error)}};
  }
  return DatabaseLock(descriptor);
}

DatabaseLock::~DatabaseLock() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}
