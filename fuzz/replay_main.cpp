// Runs a fuzz target over files, without libFuzzer: each argument is an
// input file or a directory whose files are all inputs. This is how the
// corpora are checked by ctest, and how one input that found a fault is
// replayed under a debugger or another compiler.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool collectInputs(const std::filesystem::path& path, std::vector<std::filesystem::path>& inputs) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    std::vector<std::filesystem::path> files;
    // The forms that take an error code: an entry that cannot be looked at
    // (a loop of symbolic links) is skipped, never thrown.
    std::filesystem::directory_iterator entry(path, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
      std::error_code status;
      if (entry->is_regular_file(status)) {
        files.push_back(entry->path());
      }
    }
    if (error) {
      return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
  }
  if (std::filesystem::is_regular_file(path, error)) {
    inputs.push_back(path);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("-")) {
      continue;  // a libFuzzer option: meaningless here
    }
    if (!collectInputs(argument, inputs)) {
      std::fprintf(stderr, "%s: no such file or directory\n", argument.c_str());
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "Usage: %s FILE_OR_DIRECTORY...\n(no input found)\n", argv[0]);
    return 1;
  }

  for (const auto& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.good() && !file.eof()) {
      std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
      return 1;
    }
    // A copy of exactly the input's size, so that AddressSanitizer sees any
    // read past its end.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    std::fprintf(stderr, "Running %s (%zu bytes)\n", input.c_str(), data.size());
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  std::fprintf(stderr, "%zu inputs ran without a finding\n", inputs.size());
  return 0;
}
