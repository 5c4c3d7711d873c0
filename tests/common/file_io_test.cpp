#include "file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

constexpr std::size_t kBound = 10;
const std::string kTooLarge = "is larger than 10 bytes, too large for a thing";

// Reads `path` with the bound while another thread writes `bytes` into it,
// a named pipe, as a program at the other end would.
FileText readWhileWritten(const std::string& path, const std::string& bytes) {
  std::thread writer([&] { std::ofstream(path, std::ios::binary) << bytes; });
  FileText read = readBoundedFile(path, kBound, "a thing");
  writer.join();
  return read;
}

TEST(FileIoTest, EveryKindOfFileIsReadUpToTheBound) {
  const TempDir dir;
  const std::string exact = (dir / "exact").string();
  const std::string over = (dir / "over").string();
  writeFile(exact, std::string("\0abcdefgh\n", kBound));
  writeFile(over, std::string(kBound + 1, 'x'));
  const std::string pipe = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  const FileText whole = readBoundedFile(exact, kBound, "a thing");
  EXPECT_FALSE(whole.error);
  EXPECT_EQ(whole.text, std::string("\0abcdefgh\n", kBound));
  EXPECT_EQ(readBoundedFile(over, kBound, "a thing").error, kTooLarge);
  // A device without an end, and one that is empty.
  EXPECT_EQ(readBoundedFile("/dev/zero", kBound, "a thing").error, kTooLarge);
  const FileText empty = readBoundedFile("/dev/null", kBound, "a thing");
  EXPECT_FALSE(empty.error);
  EXPECT_EQ(empty.text, "");
  // A named pipe is read as its writer writes it, up to the bound.
  const FileText piped = readWhileWritten(pipe, "0123456789");
  EXPECT_FALSE(piped.error);
  EXPECT_EQ(piped.text, "0123456789");
  EXPECT_EQ(readWhileWritten(pipe, "0123456789a").error, kTooLarge);
}

TEST(FileIoTest, WhatCannotBeReadIsSaid) {
  const TempDir dir;
  EXPECT_EQ(readBoundedFile(dir.path().string(), kBound, "a thing").error, "is a directory, not a thing");
  EXPECT_EQ(readBoundedFile((dir / "missing").string(), kBound, "a thing").error,
            "cannot open: No such file or directory");
  writeFile(dir / "big", std::string((4u << 20) + 1, ';'));
  EXPECT_EQ(readSourceFile((dir / "big").string()).error, "is larger than 4 MiB, too large for a source file");
}

}  // namespace
