#pragma once

// Takes the values that drive a fuzz target from the front of its input.
// Once the input is used up every value reads as zero, so that any input,
// however short, stands for one case.

#include <cstddef>
#include <cstdint>
#include <string_view>

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

  // Little-endian, from as many bytes as the type holds.
  template <class Unsigned>
  Unsigned number() {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
      value |= static_cast<Unsigned>(static_cast<Unsigned>(byte()) << (8 * i));
    }
    return value;
  }

  // The next `count` bytes, or as many as are left.
  std::string_view bytes(std::size_t count) {
    const std::size_t taken = count < remaining() ? count : remaining();
    const std::string_view result(reinterpret_cast<const char*>(data_ + position_), taken);
    position_ += taken;
    return result;
  }

  std::size_t remaining() const { return size_ - position_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};
