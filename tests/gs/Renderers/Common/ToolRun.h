#pragma once

#include <cstdio>
#include <string>

// Runs a shell command of a real tool and collects its standard output.
struct ToolResult
{
  int status; // the exit code, or -1 when the command could not run
  std::string output;
};

inline ToolResult RunTool(const std::string& command)
{
  ToolResult result{-1, {}};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = (status >= 0 && (status & 0x7F) == 0) ? (status >> 8) & 0xFF : -1;
  return result;
}
