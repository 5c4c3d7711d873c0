#include "cli_tool.h"

#include <memory>
#include <utility>

#include "version.h"

namespace {

class UsageFormatter : public CLI::Formatter {
 public:
  explicit UsageFormatter(std::string usage) : usage_(std::move(usage)) {}

  std::string make_usage(const CLI::App*, std::string) const override { return usage_; }

 private:
  std::string usage_;
};

std::string versionText(std::string_view tool) { return std::string(tool) + " " + std::string(kVersion); }

}  // namespace

Failure commandLineFailure(std::string_view tool, std::string_view message) {
  return Failure{{errorLine(tool, message), "Run with --help for more information."}};
}

void setUsage(CLI::App& app, std::string usage) { app.formatter(std::make_shared<UsageFormatter>(std::move(usage))); }

void addVersionFlag(CLI::App& app) { app.set_version_flag("--version", versionText(app.get_name())); }

std::optional<std::string> parseCommandLine(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return app.help();
  } catch (const CLI::CallForVersion&) {
    return versionText(app.get_name()) + "\n";
  } catch (const CLI::ParseError& error) {
    throw commandLineFailure(app.get_name(), error.what());
  }
  return std::nullopt;
}
