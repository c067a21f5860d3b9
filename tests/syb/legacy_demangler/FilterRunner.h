#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Runs a demangling filter (c++filt or legacy_demangle_filter) over a batch of names in one
// process. Each name is followed by a separator line that every filter echoes unchanged, so a
// result holding a line break stays apart from the next. The filter's output is line-buffered:
// when it crashes, the results written so far are kept, the crashing name's result is empty and
// a new process goes on with the names after it.
class FilterRunner
{
public:
  FilterRunner(std::string command, std::filesystem::path folder);

  std::vector<std::optional<std::string>> run(const std::vector<std::string>& names) const;

private:
  // Appends the results of names[first..] that the filter wrote; false when it did not end
  // normally.
  bool run_from(const std::vector<std::string>& names, std::size_t first,
                std::vector<std::optional<std::string>>* results) const;

  std::string m_command;
  std::filesystem::path m_folder;
};

// A private folder under the system's temporary folder, removed with its contents at the end.
class ScratchFolder
{
public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }

private:
  std::filesystem::path m_path;
};
