#include "input_file.h"

#include <sys/stat.h>

#include <utility>

#include "console.h"

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      endOfFile_(std::exchange(other.endOfFile_, false)),
      failed_(std::exchange(other.failed_, false)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    endOfFile_ = std::exchange(other.endOfFile_, false);
    failed_ = std::exchange(other.failed_, false);
  }
  return *this;
}

void InputFile::openBinary(const std::string& name) { open(name); }

void InputFile::openText(const std::string& name) { open(name); }

void InputFile::open(const std::string& name) {
  close();
  if (name.empty()) {
    return;
  }
  file_ = std::fopen(name.c_str(), "rb");
  if (file_ == nullptr) {
    return;
  }
  // A directory opens on some systems but has no bytes to give: treat it as
  // a file that cannot be opened.
  struct stat status {};
  if (fstat(fileno(file_), &status) != 0 || S_ISDIR(status.st_mode)) {
    close();
  }
}

bool InputFile::atEnd() {
  if (file_ == nullptr || endOfFile_ || failed_) {
    return true;
  }
  const int next = std::getc(file_);
  if (next == EOF) {
    endOfFile_ = true;
    failed_ = std::ferror(file_) != 0;
    return true;
  }
  std::ungetc(next, file_);
  return false;
}

std::size_t InputFile::read(std::uint8_t* destination, std::size_t length) {
  if (destination == nullptr || length == 0 || file_ == nullptr) {
    close();
    reportFailure({"Error reading from input file."});
  }
  if (atEnd()) {
    destination[0] = kEndMarker[0];
    if (length > 1) {
      destination[1] = kEndMarker[1];
    }
    return 0;
  }
  const std::size_t got = std::fread(destination, 1, length, file_);
  if (got < length) {
    endOfFile_ = true;
    failed_ = true;
  }
  return got;
}

void InputFile::readLine(std::string& line) {
  line.clear();
  if (file_ == nullptr) {
    return;
  }
  while (line.size() < kMaxLineLength) {
    const int c = std::getc(file_);
    if (c == EOF) {
      endOfFile_ = true;
      if (line.empty()) {
        failed_ = true;
      }
      return;
    }
    if (c == '\n') {
      return;
    }
    if (c == '\r') {
      const int next = std::getc(file_);
      if (next == '\n') {
        return;
      }
      if (next != EOF) {
        std::ungetc(next, file_);
      }
    }
    line.push_back(static_cast<char>(c));
  }
}

void InputFile::close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  endOfFile_ = false;
  failed_ = false;
}
