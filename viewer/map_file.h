#pragma once

// The map file NAME.map that lies beside NAME.obj: the same 31-byte header
// and 4-byte core size as the object file, then label entries of two text
// lines each, an instruction number and a label:
//
//   0        <- record 0 of the object file (an index, not a core address)
//   start
//   0
//   loop
//   2
//   back
//
// Entries are consumed in step with the listing and only ever compared for
// equality with the index of the line being written: an entry whose number is
// below that index when it is read (out of order, or negative) stops the
// labels for good. An empty number line or the end of the file ends them too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "failure.h"
#include "input_file.h"

class MapFile {
 public:
  // The instruction number that means "no further label".
  static constexpr std::int32_t kNoLabel = -1;

  // Reads `file`, a map file at its first byte; a closed one has no labels
  // and is not checked.
  explicit MapFile(InputFile file = {}) : file_(std::move(file)) {}

  bool isOpen() const { return file_.isOpen(); }

  // The two checks, made only on an open map file, in this order: a header
  // other than ours, and a core size that differs from `coreSize` or is cut
  // short by the end of the file. `toolName` is the reader named in the
  // header message.
  std::optional<Failure> checkMapHeader(std::string_view toolName);
  std::optional<Failure> checkMapCoreSize(std::uint32_t coreSize);

  // The number of the next entry: kNoLabel when the file is closed or
  // exhausted or the line is empty, else the line's decimal value.
  std::int32_t readLabelNumber();

  // Reads the first entry's number; called once, before the first record.
  void startLabels() { nextLabelNumber_ = readLabelNumber(); }

  // Appends the labels of instruction `instructionIndex`, each followed by
  // one space; nothing when it has none.
  void appendLabels(std::string& out, std::uint32_t instructionIndex);

 private:
  // Reads the next line into line_, up to its first zero byte, as the line
  // is a zero-terminated text.
  void readMapLine();

  InputFile file_;
  std::string line_;
  std::int32_t nextLabelNumber_ = kNoLabel;
};
