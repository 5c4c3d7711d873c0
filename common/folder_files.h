#pragma once

// The one way the tools read a folder of warriors (a benchmark, the
// warriors a hill starts from): the folder's own entries whose names end
// in one of the given suffixes, never its subfolders' entries.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

// The paths FOLDER/NAME of the entries of `folder` whose names end in one
// of `suffixes` (such as ".red"), in the order of their names; the other
// entries are not looked at. Every entry so named must be a readable
// regular file, or a symbolic link to one: each that is not (a symbolic
// link to nothing or in a loop, a FIFO, a folder, a socket, a device, a file
// without read permission) is named in a line of the failure of its own,
// "PATH: error: not a readable file: WHY", so that no warrior is left out in
// silence. A folder that cannot be listed fails with "FOLDER: error: cannot
// be read: WHY". A folder with no such entry gives an empty list.
Result<std::vector<std::string>> folderFiles(const std::string& folder,
                                             std::initializer_list<std::string_view> suffixes);
