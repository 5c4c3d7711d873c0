/*
 * Lists a folder in two passes: the first collects matching names, the second checks each of them
 * in sorted order and builds its path. Faults are gathered instead of ending the second pass, so
 * one failure names every bad entry; a single fault withholds the whole list.
 */
#include "folder_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool hasSuffix(const std::string& name, std::initializer_list<std::string_view> suffixes) {
  // The name must be longer than the suffix, so a file called just ".red" does not match.
  return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
    return name.size() > suffix.size() && name.ends_with(suffix);
  });
}

// Why the entry at `path` is not a readable regular file, or nothing.
std::optional<std::string> notReadable(const fs::path& path) {
  std::error_code code;
  // This follows symbolic links, so the type tested below is that of the target.
  const fs::file_status status = fs::status(path, code);
  if (code) {
    if (code == std::errc::too_many_symbolic_link_levels) {
      return "a loop of symbolic links";
    }
    // A separate code keeps the first error intact for the comparison and the message below.
    std::error_code linkCode;
    if (fs::is_symlink(fs::symlink_status(path, linkCode)) && code == std::errc::no_such_file_or_directory) {
      return "a symbolic link to nothing";
    }
    return code.message();
  }
  switch (status.type()) {
    case fs::file_type::regular:
      break;
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "not a regular file";
  }
  if (::access(path.c_str(), R_OK) != 0) {
    return std::error_code(errno, std::generic_category()).message();
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<std::string>> folderFiles(const std::string& folder,
                                             std::initializer_list<std::string_view> suffixes) {
  std::vector<std::string> names;
  std::error_code code;
  fs::directory_iterator entry(folder, code);
  // An error while advancing also ends the loop, so the code is checked again afterwards and a
  // partial listing is never returned as complete.
  for (; !code && entry != fs::directory_iterator(); entry.increment(code)) {
    std::string name = entry->path().filename().string();
    if (hasSuffix(name, suffixes)) {
      names.push_back(std::move(name));
    }
  }
  if (code) {
    return Failure{{errorLine(folder, "cannot be read: " + code.message())}};
  }
  // Directory iteration has no specified order; sorting makes the result and the fault lines
  // repeatable.
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  Failure faults;
  for (const std::string& name : names) {
    const fs::path path = fs::path(folder) / name;
    if (const std::optional<std::string> why = notReadable(path)) {
      faults.lines.push_back(errorLine(path.string(), "not a readable file: " + *why));
    } else {
      files.push_back(path.string());
    }
  }
  if (!faults.lines.empty()) {
    return faults;
  }
  return files;
}
