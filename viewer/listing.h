#pragma once

#include <cstdint>
#include <string>

// Lists the object program NAME.obj with the labels of NAME.map: the header
// block, the column headings, one line per 8-byte record with its core address
// (counted from `startAddress`), its text form and its labels, and a closing
// rule. Every failure is reported before the first line of the listing and
// ends the process with exit status 1.
void listProgram(const std::string& inputName, std::uint32_t startAddress);
