#pragma once

// Whole files, as the tests write fixtures and read back what a tool wrote.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// Every byte of the file; throws when it cannot be opened.
std::string readFile(const std::filesystem::path& path);

// Writes the bytes to the file, replacing it; throws when it cannot.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace testing_support
