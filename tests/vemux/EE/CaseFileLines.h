// The case lines of a generated case file (every line but empty ones and '#' comments), and the
// main of a test program that reads one.
#pragma once

#include <gtest/gtest.h>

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

// The main of a case-file test program: a case file named on the command line is read instead of
// the one the build makes.
inline int CaseFileTestMain(int argc, char** argv, std::string* caseFile)
{
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1)
    *caseFile = argv[1];
  return RUN_ALL_TESTS();
}
