#pragma once

// Files and warriors that the hill's end-to-end tests share.

#include <string>

#include "support/files.h"

namespace hill_sources {

using testing_support::readFile;
using testing_support::writeFile;

// A '94 source with its ;name and ;author lines.
inline std::string warrior(const std::string& name, const std::string& author, const std::string& code) {
  return ";redcode-94\n;name " + name + "\n;author " + author + "\n" + code;
}

// '94 warriors that need no P-space.
inline const std::string kImp = "MOV.I $0, $1\n";
inline const std::string kSitter = "JMP.A $0, $0\n";
inline const std::string kDwarf = "ADD.AB #4, $3\nMOV.I $2, @2\nJMP.A $-2, $0\nDAT.F #0, #0\n";
inline const std::string kQuitter = "DAT.F #0, #0\n";

// A replay page as the hill serves it, without the line it adds above
// Zunwatch's page; `navigation` gets that line.
inline std::string zunwatchPart(const std::string& page, std::string* navigation = nullptr) {
  const std::size_t begin = page.find("<nav id=\"hill\">");
  const std::size_t end = page.find("</nav>\n", begin);
  if (begin == std::string::npos || end == std::string::npos) {
    return page;
  }
  if (navigation != nullptr) {
    *navigation = page.substr(begin, end + 7 - begin);
  }
  return page.substr(0, begin) + page.substr(end + 7);
}

}  // namespace hill_sources
