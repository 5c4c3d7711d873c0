#pragma once

// The checks that the tools make on the start of an object file (and, for
// the header, of a map file), each with the message that reports it:
//
//   a file that cannot be opened     Error loading code.
//                                    File "prog.obj" not found.
//   a header other than ours         Error: Object file prog.obj is HEADER AS READ.
//                                    Zunak uses ;RedCode Assembly Version 0.09.
//                                    Please recompile your RedCode.
//   a file that ends inside          Error: Object file prog.obj ends before its core size.
//   its core size
//
// The header message names the file and the tool the way each tool words it:
// Zunak says "Object file prog.obj", Zunlis says "Object file" or "Map file".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"
#include "input_file.h"
#include "object_file.h"

// Opens the object file `fileName` (the name with its ".obj") for reading.
std::optional<Failure> openObjectFile(InputFile& file, const std::string& fileName);

// Reads and checks the header. `subject` is what the message calls the file,
// `toolName` the tool that reads it.
Result<Header> readCheckedHeader(InputFile& file, std::string_view subject, std::string_view toolName);

// Reads the core size of the object file `fileName`.
Result<std::uint32_t> readCheckedCoreSize(InputFile& file, std::string_view fileName);
