#pragma once

// The one way the tools write their output files (Zunasm's object and map
// files, Zuntour's results, Zunwatch's page and picture):
//
// - A regular file, or a name that does not exist yet, is written to a
//   temporary file `.zun-PID-N.tmp` in its directory and renamed into place
//   only once every output of the run is complete and the run succeeded.
//   Until then an earlier file of that name stays as it was, and no reader
//   ever sees half a file. Outputs that are never published are removed.
// - A symbolic link is followed: the file it names (also one that does not
//   exist yet) is replaced, and the link stays a link. Replacing the link
//   itself would quietly cut it from the file the user pointed it at.
// - A device, a pipe, a socket, or a path under /dev/ or /proc/ cannot be
//   replaced: it is opened for appending and written directly (so that
//   `--csv /dev/stdout` works into a pipe or a terminal).
// - "-" is standard output, written directly.
// - A directory is refused.
// - While temporary files exist, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove
//   them before the process ends by the signal, as it would have without
//   them; a signal that the process ignores stays ignored.
//
// Every failure names the path as given: "PATH: error: cannot write: REASON".

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

// The name that stands for standard output.
inline constexpr std::string_view kStandardOutput = "-";

struct WriteFailure {
  std::string path;     // as given
  std::string message;  // "cannot write: " and the reason
  // The line that reports it: "PATH: error: MESSAGE".
  std::string line() const { return path + ": error: " + message; }
};

// One output file of a run. Movable, not copyable; removes its temporary
// file on destruction unless it was published.
class PendingOutput {
 public:
  // Opens the output: a temporary file beside it, or the device or pipe
  // itself.
  static std::optional<PendingOutput> create(const std::string& path, std::optional<WriteFailure>& failure);

  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&&) = delete;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput();

  // Appends text. A failure is remembered and reported by finish().
  void write(std::string_view text);

  // Completes the contents (flushed, and synced to disk for a temporary
  // file) and closes the file; on failure removes the temporary file.
  std::optional<WriteFailure> finish();

  const std::string& path() const { return shownPath_; }

 private:
  friend std::optional<WriteFailure> publishOutputs(std::span<PendingOutput* const> outputs);

  PendingOutput(std::string shownPath, std::string target, std::string temporary, std::FILE* stream);
  void discard();

  std::string shownPath_;  // the path as given, for messages
  std::string target_;     // the file replaced: the path, or where its links lead
  std::string temporary_;  // empty when the path is written directly
  int slot_ = -1;          // the temporary file's entry in the signal handler's list
  std::FILE* stream_ = nullptr;
  int error_ = 0;          // errno of the first failed write
};

// Renames finished outputs into place, one after another, under an exclusive
// lock (flock) of the first one's directory, so that of two runs writing the
// same files each renames all of its files before the other starts. A
// directory standing in the way of any of them is found before the first
// rename.
std::optional<WriteFailure> publishOutputs(std::span<PendingOutput* const> outputs);

// An output file that an option names: the option ("--json") and the path
// as given; no file is asked for when the path is empty. `mayBe` is the one
// input that the output may be (a resumed run's results, written back to
// their file).
struct NamedOutput {
  std::string option;
  std::string path;
  std::string mayBe = {};
};

// Opens the outputs that options name, in order, as PendingOutput::create
// does; an empty path gives none. Refused first, as errors of tool `tool`:
// two options that name the same path ("OPTION: PATH is also given to
// OTHER"), then, for each output before it is opened, one that is also an
// input ("OPTION: PATH is also an input; name another file").
Result<std::vector<std::optional<PendingOutput>>> openNamedOutputs(std::string_view tool,
                                                                   const std::vector<NamedOutput>& outputs,
                                                                   const std::vector<std::string>& inputs);

// Finishes each of the outputs that is open, then publishes them together:
// every file is complete before the first one replaces anything.
std::optional<WriteFailure> finishOutputs(std::initializer_list<std::optional<PendingOutput>*> outputs);

// A whole file's contents, known before it is written.
struct OutputFile {
  std::string path;
  std::string contents;
};

// Creates, writes and finishes every file, then publishes them together:
// either all of them are in place afterwards, or (on failure) none was
// replaced unless the failure came in the middle of the renames.
std::optional<WriteFailure> writeOutputFiles(const std::vector<OutputFile>& files);
