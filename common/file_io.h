#pragma once

// Reading a whole input file with a bound. Every file that the tools read
// whole (sources, object files read beside sources, the results that a run
// wrote, a debugger's commands) goes through readBoundedFile, whatever its type: a regular file, a
// pipe (`--merge <(...)`), a named pipe (which waits for its writer, as
// `cat` does) or a device. A file past its bound is refused: a regular file
// at once by its size, any other after one byte more than the bound, so that
// `/dev/zero` or an endless pipe ends in a message instead of filling the
// memory.
//
// (Zunak and Zunlis read their object and map files record by record
// through InputFile: Zunak stops after the records that a program image
// holds, and Zunlis lists every record up to the end of the file, holding
// one at a time.)

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The most bytes of each kind of file that is read whole.
namespace read_bound {

// A RedCode source: a text of a few hundred lines.
inline constexpr std::size_t kSource = 4u << 20;
// An object file NAME.obj played by Zuntour, Zunopt, Zunwatch or the hill:
// far more records than a program image holds.
inline constexpr std::size_t kObject = 1u << 20;
// A file of debugger commands (Zundbg --commands), one a line.
inline constexpr std::size_t kCommands = 1u << 20;
// The JSON results of Zuntour (about 200 bytes a pair).
inline constexpr std::size_t kTournamentResult = 256u << 20;
// The JSON results of Zunopt (about 300 bytes a candidate).
inline constexpr std::size_t kTuningResult = 1u << 30;

}  // namespace read_bound

struct FileText {
  std::string text;
  std::optional<std::string> error;  // why it could not be read, without the path
};

// The whole contents of `path`, of at most `bound` bytes. `kind` names what
// the file should be ("a source file") in the messages:
//   cannot open: REASON
//   is a directory, not KIND
//   is larger than SIZE, too large for KIND
//   cannot read: REASON
//   cannot get the memory to read it
FileText readBoundedFile(const std::string& path, std::size_t bound, std::string_view kind);

// The bound as the messages give it: "4 MiB", or bytes when it is not a
// whole number of MiB.
std::string boundText(std::size_t bound);

using SourceText = FileText;

// A RedCode source file, of at most read_bound::kSource bytes.
SourceText readSourceFile(const std::string& path);
