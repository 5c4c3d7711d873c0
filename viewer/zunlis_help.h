#pragma once

#include <string_view>

// What `Zunlis --help` prints.
inline constexpr std::string_view kZunlisHelp =
    "Usage: Zunlis NAME [START]\n"
    "Lists the object program NAME.obj with the labels of NAME.map, one line per\n"
    "instruction, with addresses counted from START (default 0) and wrapping at\n"
    "the core size. The name is given without the .obj suffix; START is a\n"
    "decimal number, and -1 stands for 4294967295.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "Both are options only as the one argument: a program file --help.obj is\n"
    "listed as \"Zunlis ./--help\".\n"
    "\n"
    "Errors go to standard error and end with exit status 1. See Zunlis(1).";
