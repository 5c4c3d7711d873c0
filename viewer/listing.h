#pragma once

// The listing of an object program: the header block, the column headings,
// one line per 8-byte record with its core address (counted from
// `startAddress`), its text form and its labels, and a closing rule. Every
// check comes before the first line of the listing, so a failure leaves
// nothing of it behind.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"
#include "input_file.h"
#include "map_file.h"

// The tool named in the viewer's header messages.
inline constexpr std::string_view kViewerName = "Zunlis";

// Lists NAME.obj with the labels of NAME.map on `out`. When NAME.map cannot
// be opened, a line saying so comes first and the listing has no labels.
std::optional<Failure> listProgram(std::ostream& out, const std::string& inputName, std::uint32_t startAddress);

// Lists an object file that is already open, with the labels of `map`.
// `objectName` is what the messages call the object file.
std::optional<Failure> listObject(std::ostream& out, InputFile& object, std::string_view objectName, MapFile& map,
                                  std::uint32_t startAddress);
