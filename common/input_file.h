#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "rules.h"

// One input file opened for reading, or a span of bytes in memory read as if
// it were one. The file is never created; a name that cannot be opened, or
// that names a directory, leaves the object closed. Owns its file handle:
// movable, not copyable, closed on destruction.
class InputFile {
 public:
  // The bytes written in place of data when a read starts at the end of the file.
  static constexpr std::uint8_t kEndMarker[2] = {0xFF, 0x00};
  // The most characters that readLine stores in one line. A line of exactly
  // this length leaves its line feed to be read as an empty line, which is
  // why the longest label is one character shorter.
  static constexpr std::size_t kMaxLineLength = rules::kMaxLabelLength + 1;

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;

  // Both close any open file first. Bytes are never translated on this
  // platform, so the two differ only in intent; line ends are handled by
  // readLine.
  void openBinary(const std::string& name);
  void openText(const std::string& name);
  // Closes any open file and reads `bytes` instead, from the first, exactly
  // as a file of these bytes would be read. The bytes are not copied: they
  // must outlive the reading.
  void openBytes(std::span<const std::uint8_t> bytes);

  bool isOpen() const { return file_ != nullptr || inMemory_; }

  // True when an earlier read met the end of the file, or when no further
  // byte can be read. Looks one byte ahead without consuming it.
  bool atEnd();

  // Copies the next `length` bytes into `destination` and returns how many
  // came from the file. At the end of the file it writes the end marker into
  // the first two bytes instead and returns 0; a short read leaves the rest of
  // the destination as it was. With no open file, no destination or a zero
  // length it does nothing and returns 0.
  std::size_t read(std::uint8_t* destination, std::size_t length);

  // Reads one text line into `line`: up to a line feed (consumed, not
  // stored), kMaxLineLength characters (the next character is left unread) or
  // the end of the file. A carriage return directly before a line feed is part
  // of the line end and neither stored nor counted.
  void readLine(std::string& line);

  void close();

 private:
  void open(const std::string& name);
  // The next byte, consumed, or EOF; and the way to give it back.
  int takeByte();
  void giveBack(int byte);

  std::FILE* file_ = nullptr;
  // The bytes of a file read from memory, and how many have been consumed.
  bool inMemory_ = false;
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;

  bool endOfFile_ = false;
  bool failed_ = false;
};
