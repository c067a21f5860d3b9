#include "syb/legacy_demangler/FilterRunner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// Not a name to any filter: c++filt copies it as text, and neither the C++ styles nor the GNAT
// reader change a text in angle brackets.
constexpr const char kSeparator[] = "<==>";

} // namespace

FilterRunner::FilterRunner(std::string command, std::filesystem::path folder)
  : m_command(std::move(command))
  , m_folder(std::move(folder))
{
}

std::vector<std::optional<std::string>> FilterRunner::run(const std::vector<std::string>& names) const
{
  std::vector<std::optional<std::string>> results;
  while (results.size() < names.size() && !run_from(names, results.size(), &results))
  {
    if (results.size() < names.size())
      results.push_back(std::nullopt); // the name it crashed on
  }
  results.resize(names.size());
  return results;
}

bool FilterRunner::run_from(const std::vector<std::string>& names, std::size_t first,
                            std::vector<std::optional<std::string>>* results) const
{
  const std::filesystem::path input = m_folder / "names.txt";
  const std::filesystem::path output = m_folder / "results.txt";
  {
    std::ofstream out(input, std::ios::binary);
    for (std::size_t i = first; i < names.size(); i++)
      out << names[i] << '\n' << kSeparator << '\n';
  }
  const std::string command =
    "stdbuf -oL " + m_command + " < '" + input.string() + "' > '" + output.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());

  std::ifstream in(output, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  const std::string text = contents.str();
  const std::string separator = std::string("\n") + kSeparator + "\n";
  std::size_t start = 0;
  for (std::size_t end; results->size() < names.size() && (end = text.find(separator, start)) != std::string::npos;
       start = end + separator.size())
    results->push_back(text.substr(start, end - start));
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ScratchFolder::ScratchFolder()
{
  std::string pattern = (std::filesystem::temp_directory_path() / "legacy_demangler_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a scratch folder");
  m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}
