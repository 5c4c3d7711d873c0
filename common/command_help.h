#pragma once

// The help text of the tools that read their options with CLI11 (Zuntour,
// Zunwatch): the usage lines of the README in place of the ones CLI11 would
// make up, then CLI11's list of options. Include only where CLI11 is linked.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <utility>

class UsageFormatter : public CLI::Formatter {
 public:
  // `usage` is the whole usage block, each line ending in a newline.
  explicit UsageFormatter(std::string usage) : usage_(std::move(usage)) {}

  std::string make_usage(const CLI::App*, std::string) const override { return usage_; }

 private:
  std::string usage_;
};

// Gives `app` the usage block `usage`.
inline void setUsage(CLI::App& app, std::string usage) {
  app.formatter(std::make_shared<UsageFormatter>(std::move(usage)));
}
