// The whole content of a file written by the code under test; empty when there is none.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string FileText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
