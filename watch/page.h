#pragma once

// The replay page: one self-contained HTML file that holds its style, its
// script and the recorded round, and needs nothing else to open.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "recording.h"

struct PageProgram {
  std::string name;
  std::uint32_t loadAddress = 0;
  std::uint32_t length = 0;
};

struct PageContent {
  std::string title;
  std::vector<PageProgram> programs;  // by queue index
  const RecordedRound* round = nullptr;
  // A round by the '94 rules: the page reads their opcodes and modes.
  bool rules94 = false;
};

// The whole HTML text of the page.
std::string battlePage(const PageContent& content);
// The same text, handed to `out` piece by piece in order, never held whole:
// most of a page is its trace.
void writeBattlePage(const PageContent& content, const std::function<void(std::string_view)>& out);

// Standard base64 with padding, as the page's script decodes it, of
// `first` followed by `second`.
std::string base64(std::string_view first, std::string_view second = {});
