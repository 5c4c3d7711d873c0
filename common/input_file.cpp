/*
 * Reads a stdio stream or a span of bytes through the same calls: takeByte and giveBack hide the
 * difference from atEnd and readLine, while read copies whole blocks. Opening either source closes
 * the previous one, which also resets the position and both end flags. Once set, either flag keeps
 * atEnd true until the next open or close.
 */
#include "input_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

InputFile::~InputFile() { close(); }

// The exchanges leave other closed, so its destructor cannot close the same stream again.
InputFile::InputFile(InputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      inMemory_(std::exchange(other.inMemory_, false)),
      bytes_(std::exchange(other.bytes_, {})),
      position_(std::exchange(other.position_, 0)),
      endOfFile_(std::exchange(other.endOfFile_, false)),
      failed_(std::exchange(other.failed_, false)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    inMemory_ = std::exchange(other.inMemory_, false);
    bytes_ = std::exchange(other.bytes_, {});
    position_ = std::exchange(other.position_, 0);
    endOfFile_ = std::exchange(other.endOfFile_, false);
    failed_ = std::exchange(other.failed_, false);
  }
  return *this;
}

void InputFile::openBinary(const std::string& name) { open(name); }

void InputFile::openText(const std::string& name) { open(name); }

void InputFile::openBytes(std::span<const std::uint8_t> bytes) {
  close();
  inMemory_ = true;
  bytes_ = bytes;
}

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

int InputFile::takeByte() {
  if (inMemory_) {
    // Bytes are unsigned, so 0xFF comes back as 255 and is never mistaken for EOF.
    return position_ < bytes_.size() ? bytes_[position_++] : EOF;
  }
  return std::getc(file_);
}

// Call only after takeByte returned a byte, and once per byte taken: stdio guarantees a single
// character of pushback.
void InputFile::giveBack(int byte) {
  if (inMemory_) {
    --position_;
  } else {
    std::ungetc(byte, file_);
  }
}

bool InputFile::atEnd() {
  if (!isOpen() || endOfFile_ || failed_) {
    return true;
  }
  const int next = takeByte();
  if (next == EOF) {
    endOfFile_ = true;
    failed_ = !inMemory_ && std::ferror(file_) != 0;
    return true;
  }
  giveBack(next);
  return false;
}

std::size_t InputFile::read(std::uint8_t* destination, std::size_t length) {
  if (destination == nullptr || length == 0 || !isOpen()) {
    return 0;
  }
  // A read that ends exactly on the last byte sets no flag; the look ahead here finds the end on
  // the next call.
  if (atEnd()) {
    destination[0] = kEndMarker[0];
    if (length > 1) {
      destination[1] = kEndMarker[1];
    }
    return 0;
  }
  std::size_t got = 0;
  if (inMemory_) {
    got = std::min(length, bytes_.size() - position_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), got, destination);
    position_ += got;
  } else {
    got = std::fread(destination, 1, length, file_);
  }
  // With 3 bytes left and a length of 8, this returns 3 and atEnd is true at once.
  if (got < length) {
    endOfFile_ = true;
    failed_ = true;
  }
  return got;
}

void InputFile::readLine(std::string& line) {
  line.clear();
  if (!isOpen()) {
    return;
  }
  while (line.size() < kMaxLineLength) {
    const int c = takeByte();
    if (c == EOF) {
      endOfFile_ = true;
      // A last line without a line feed is still delivered; failed_ is set only when nothing was
      // read.
      if (line.empty()) {
        failed_ = true;
      }
      return;
    }
    if (c == '\n') {
      return;
    }
    if (c == '\r') {
      const int next = takeByte();
      if (next == '\n') {
        return;
      }
      // A lone carriage return is stored as text. Giving back its successor lets that one be
      // tested in turn: "\r\r\n" yields a line of one "\r".
      if (next != EOF) {
        giveBack(next);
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
  inMemory_ = false;
  bytes_ = {};
  position_ = 0;
  endOfFile_ = false;
  failed_ = false;
}
