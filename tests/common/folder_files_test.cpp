/*
 * Runs folderFiles on real temporary folders holding regular files, links, a named pipe and
 * subfolders. Entries are chosen by the ending of their name first, and only the chosen ones must
 * turn out to be readable files. The outcome is either the full sorted list of paths or a failure
 * with one line for each bad entry.
 */
#include "folder_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(FolderFiles, TakesTheNamedFilesInNameOrderAndLooksAtNothingElse) {
  const TempDir dir;
  // The files are created out of name order, so the sorted result can't come from the order of
  // creation. "red" has no dot and therefore does not end in ".red".
  for (const char* name : {"b.red", "a.obj", "c.red", "notes.txt", "red"}) {
    std::ofstream(dir / name) << "x";
  }
  // A link that leads to a regular file counts as a file and is listed under its own name, not its
  // target's.
  fs::create_symlink("c.red", dir / "d.red");
  // Entries not named as warriors are never looked at, whatever they are.
  fs::create_symlink("loop.txt", dir / "loop.txt");
  // The search does not go down into subfolders, so deep.red must not appear in the result.
  fs::create_directory(dir / "sub");
  std::ofstream(dir / "sub" / "deep.red") << "x";

  const std::string folder = dir.path().string();
  const Result<std::vector<std::string>> files = folderFiles(folder, {".red", ".obj"});
  ASSERT_TRUE(files.ok()) << files.failure().lines.front();
  EXPECT_EQ(files.value(),
            (std::vector<std::string>{folder + "/a.obj", folder + "/b.red", folder + "/c.red", folder + "/d.red"}));

  // Finding no match is a success with an empty list, not a failure.
  const Result<std::vector<std::string>> none = folderFiles(folder, {".rc"});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
}

// Each entry named as a warrior that cannot be read as a file is named with
// its reason, all of them at once; none of them throws.
TEST(FolderFiles, NamesEveryEntryThatIsNotAReadableFile) {
  const TempDir dir;
  std::ofstream(dir / "good.red") << "x";
  // The two links point at each other, so following either one never reaches a file.
  fs::create_symlink("l2.red", dir / "l1.red");
  fs::create_symlink("l1.red", dir / "l2.red");
  fs::create_symlink("missing.red", dir / "gone.red");
  // Opening a named pipe for reading normally waits for a writer, so finding out by opening it
  // could hang here.
  ASSERT_EQ(::mkfifo((dir / "pipe.red").c_str(), 0600), 0);
  fs::create_directory(dir / "sub.red");

  const std::string folder = dir.path().string();
  const Result<std::vector<std::string>> files = folderFiles(folder, {".red"});
  ASSERT_FALSE(files.ok());
  // good.red is not mentioned: one bad entry makes the whole call fail, and the lines name just
  // the bad ones, in name order.
  EXPECT_EQ(files.failure().lines, (std::vector<std::string>{
                                       folder + "/gone.red: error: not a readable file: a symbolic link to nothing",
                                       folder + "/l1.red: error: not a readable file: a loop of symbolic links",
                                       folder + "/l2.red: error: not a readable file: a loop of symbolic links",
                                       folder + "/pipe.red: error: not a readable file: a FIFO",
                                       folder + "/sub.red: error: not a readable file: a folder",
                                   }));
}

TEST(FolderFiles, AFolderThatCannotBeListedIsAFailure) {
  const TempDir dir;
  const std::string missing = (dir / "missing").string();
  const Result<std::vector<std::string>> files = folderFiles(missing, {".red"});
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.failure().lines,
            std::vector<std::string>{missing + ": error: cannot be read: No such file or directory"});
}

}  // namespace
