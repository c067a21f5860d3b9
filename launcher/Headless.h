#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace launcher {

// The set-up progress reporter: a line "progress <fraction> <entry>" each time the whole percent
// changes, the fraction spanning 0.05 to 1.00 over the copy.
class SetupProgress {
public:
  explicit SetupProgress(std::function<void(const std::string&)> writeLine) : writeLine_(std::move(writeLine)) {}
  bool operator()(int percent, const std::string& entryPath);

private:
  std::function<void(const std::string&)> writeLine_;
  int lastPercent_ = -1;
};

// Headless set-up: unpack the runner, check the image (the command line's, else the stored one),
// remember it, install it. Returns the process exit code: 0, or 2, 3 or 4 for the failed step.
int runHeadlessSetup(const std::optional<std::filesystem::path>& image);
// Headless play: fill in missing settings, start the runner, wait for it. Returns its exit code,
// or 5 when it could not be started.
int runHeadlessPlay();

}  // namespace launcher
