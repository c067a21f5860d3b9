// The case lines of a generated case file: every line but empty ones and '#' comments.
#pragma once

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> CaseFileLines(const std::string& path, bool* opened)
{
  std::vector<std::string> lines;
  std::ifstream file(path);
  *opened = static_cast<bool>(file);
  std::string line;
  while (std::getline(file, line))
  {
    if (!line.empty() && line[0] != '#')
      lines.push_back(line);
  }
  return lines;
}
