#pragma once

#include <string_view>

// What `Zunak --help` prints.
inline constexpr std::string_view kZunakHelp =
    "Usage: Zunak NAME [NAME2 [ROUNDS]]\n"
    "Runs the object program NAME.obj alone and prints the value that its RET\n"
    "hands back, or plays a match of ROUNDS rounds (default 1) between NAME.obj\n"
    "and NAME2.obj and prints the outcome of every round and the two scores.\n"
    "Names are given without the .obj suffix.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "Both are options only as the one argument: a program file --help.obj is\n"
    "run as \"Zunak ./--help\".\n"
    "\n"
    "Errors go to standard error and end with exit status 1. See Zunak(1).";
